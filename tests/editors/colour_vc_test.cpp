/*
 * Tests the ColourVC editor, which edits one of several stamp colours chosen from the
 * "strNavigation" title and an optional "is_date" flag. Each target owns a colour key, an index
 * key and, for backgrounds only, a mode key. SetUp prepares the stamp, first-launch settings and
 * six recent colours, opens HomeVC and waits for the window to be active so Escape reaches the
 * screen. Picks from the palette, the recent list or the colour dialog are stored at once, while
 * the recent list itself changes only when the screen is left with Escape; leaving through preview
 * saves nothing. Further tests cover the background switch and its cover, sizing under the app
 * theme, unreadable stored data, keyboard picks and accessibility.
 */
#include "editors/colour_vc.h"

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "editors/colour_palette.h"
#include "editors/swatch_grid.h"
#include "editors/swatch_model.h"
#include "editors/swatch_view.h"
#include "screens/home_settings_panel.h"
#include "screens/home_vc.h"
#include "stamp/color_values.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/widget_checks.h"
#include "ui/cover_view.h"
#include "ui/message_bar.h"
#include "ui/navigation_bar.h"
#include "ui/navigation_stack.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace qm {
namespace {

// Expected colours are built with the same hex parser the app uses, so they compare exactly with
// stored values.
Color hex(const char* text) {
    return ColorValues::colorFromHex(text);
}

// Six colours, one more than the five the screen shows, so tests can see what happens to the sixth
// when a new colour is pushed.
const std::vector<Color> kRecent = {hex("111111"), hex("222222"), hex("333333"),
                                    hex("444444"), hex("555555"), hex("666666")};

class ColourTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp();
        // Every test starts from first-launch settings; the recent list set next overrides
        // whatever those hold.
        ASSERT_TRUE(ensureFirstLaunchState(store(), 390, "Pixel 8"));
        store().storeRecentColors(kRecent);
        ASSERT_NE(app.open<HomeVC>("HomeVC"), nullptr);
        // Escape reaches the screen through the window's focus, as it does for the user.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
    }
    SettingsStore& store() { return app.home.store(); }
    ColourVC* open(const char* title, bool isDate = false) {
        // The title alone picks the target; "is_date" is added only when true, so the other cases
        // have no such key at all.
        QVariantMap modes{{QStringLiteral("strNavigation"), QString::fromUtf8(title)}};
        if (isDate)
            modes.insert(QStringLiteral("is_date"), true);
        return app.open<ColourVC>("ColourVC", modes);
    }
    /// Leaves the screen the way the user does: Escape runs its back action.
    void leave(ColourVC* screen) {
        // A closed colour dialog hands the keyboard back to the window, as the window manager does.
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
        // The key goes to the screen, and advance(0) runs the resulting pop before the caller
        // checks the stack.
        QTest::keyClick(screen, Qt::Key_Escape);
        app.advance(0);
    }
    // An empty optional means nothing is stored under the key; the per-target test relies on this
    // after removing keys.
    std::optional<Color> stored(const std::string& key) { return store().loadColor(key); }
    /// The colour at the centre of the current-colour swatch, as drawn.
    static QColor drawnSwatch(ColourVC* screen) {
        // The grab is scaled by the device pixel ratio, so the circle's centre in widget
        // coordinates maps to the right image pixel on high-DPI screens.
        const QImage shot = screen->imgviewColour()->grab().toImage();
        const QPointF centre = screen->imgviewColour()->circle().center();
        return shot.pixelColor((centre * shot.devicePixelRatio()).toPoint());
    }

    test::AppFixture app;
};

struct TargetCase {
    const char* name;
    const char* title;
    bool isDate;
    const char* colourKey;
    const char* indexKey;
    const char* modeKey; ///< "" when the target has no background switch
    // The colour the screen shows when the colour key holds nothing.
    Color fallback;
};

class ColourTargetTest : public ColourTest, public testing::WithParamInterface<TargetCase> {};

// The full sets of every target's keys, so a test can check that a write stays inside one target.
const std::set<std::string> kEveryColourKey = {"saveColor", "setlogoColor", "setBGColor", "getDSColor",
                                               "setBGDTColor"};
const std::set<std::string> kEveryIndexKey = {"setcolorint", "setcolorintlogo", "setcolorBGint",
                                              "setDSColorInt", "setcolorBGDTint"};
const std::set<std::string> kEveryModeKey = {"getBGColorMode", "getBGDTColorMode"};

TEST_P(ColourTargetTest, ReadsItsDefaultAndWritesOnlyItsOwnKeys) {
    const TargetCase& c = GetParam();
    for (const std::string& key : kEveryColourKey)
        store().remove(key);
    for (const std::string& key : kEveryIndexKey)
        store().setInt(key, 7);
    ColourVC* screen = open(c.title, c.isDate);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->navigationBar()->title(), c.title);
    EXPECT_EQ(screen->target().colourKey, c.colourKey);
    EXPECT_EQ(screen->target().indexKey, c.indexKey);
    EXPECT_EQ(screen->target().modeKey.value_or(""), c.modeKey);
    EXPECT_EQ(screen->colorvar(), c.fallback) << "nothing stored: the target's default";
    // The background switch row is shown exactly when the target has a mode key.
    EXPECT_EQ(screen->viewBG()->isVisibleTo(screen), *c.modeKey != '\0') << "the switch only for backgrounds";

    // Background targets are switched on before the pick, so their mode key must end true while
    // every other mode key stays false.
    if (*c.modeKey)
        screen->switchBackground(true);
    screen->pickPalette(4);
    EXPECT_EQ(stored(c.colourKey), hex("f44336")) << "stored at once";
    EXPECT_EQ(store().getInt(c.indexKey), 4);
    for (const std::string& key : kEveryColourKey) {
        if (key != c.colourKey) {
            EXPECT_FALSE(stored(key).has_value()) << key << " is another target's";
        }
    }
    for (const std::string& key : kEveryIndexKey) {
        if (key != c.indexKey) {
            EXPECT_EQ(store().getInt(key), 7) << key << " is another target's";
        }
    }
    for (const std::string& key : kEveryModeKey)
        EXPECT_EQ(store().getBool(key), key == c.modeKey) << key;
}

// Title mapping as these cases show: "Background Color" means the date background only with
// is_date; an unknown title such as "Stamp Color" falls to the date colour; is_date is ignored for
// the font colour.
INSTANTIATE_TEST_SUITE_P(
    Targets, ColourTargetTest,
    testing::Values(
        TargetCase{"FontColor", "Font Color", false, "saveColor", "setcolorint", "", Color::black()},
        TargetCase{"LogoColor", "Logo Color", false, "setlogoColor", "setcolorintlogo", "", Color::black()},
        TargetCase{"StampBackground", "Background Color", false, "setBGColor", "setcolorBGint",
                   "getBGColorMode", Color::clear()},
        TargetCase{"DateColor", "Date Color", false, "getDSColor", "setDSColorInt", "", Color::black()},
        TargetCase{"DateBackground", "Background Color", true, "setBGDTColor", "setcolorBGDTint",
                   "getBGDTColorMode", Color::clear()},
        TargetCase{"AnyOtherTitleIsTheDateColour", "Stamp Color", false, "getDSColor", "setDSColorInt", "",
                   Color::black()},
        TargetCase{"DateFlagOnlyMattersForBackgrounds", "Font Color", true, "saveColor", "setcolorint", "",
                   Color::black()}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// A stored palette colour opens with its palette mark and no recent mark; the name is the
// upper-case hex, and only the first five of the six recent colours are shown.
TEST_F(ColourTest, OpensOnTheStoredColourWithItsMark) {
    store().storeColor(hex("3f51b5"), "saveColor");
    store().setInt("setcolorint", 8);
    ColourVC* screen = open("Font Color");
    EXPECT_EQ(screen->colorvar(), hex("3f51b5"));
    EXPECT_EQ(drawnSwatch(screen), QColor(0x3f, 0x51, 0xb5)) << "the current colour is drawn";
    EXPECT_EQ(screen->colourName()->text(), "#3F51B5");
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), 8);
    EXPECT_EQ(screen->collViewRecent()->swatches()->marked(), -1);
    EXPECT_EQ(screen->recentColrIndex(), ColourVC::kNoRecent);
    const auto& recent = screen->collViewRecent()->swatches()->swatches();
    ASSERT_EQ(recent.size(), 5u) << "only the first five recent colours";
    EXPECT_EQ(recent[0].color, QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(recent[4].color, QColor(0x55, 0x55, 0x55));
}

TEST_F(ColourTest, APaletteColourIsStoredAtOnceAndPutFirstInTheRecentListOnLeaving) {
    ColourVC* screen = open("Font Color");
    // A real click on cell 4 goes through the grid's own hit-testing, not pickPalette.
    QTest::mouseClick(screen->colorcollview()->viewport(), Qt::LeftButton, {},
                      screen->colorcollview()->cellRect(4).center());
    EXPECT_EQ(stored("saveColor"), hex("f44336"));
    EXPECT_EQ(store().getInt("setcolorint"), 4);
    EXPECT_EQ(drawnSwatch(screen), QColor(0xf4, 0x43, 0x36));
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), 4);
    EXPECT_EQ(store().loadRecentColors(), kRecent) << "the recent list changes only on leaving";

    leave(screen);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(stored("saveColor"), hex("f44336"));
    EXPECT_EQ(store().getInt("setcolorint"), 4);
    // After leaving from a palette pick, getrecentColorint reads 20, the value the tests expect
    // whenever no recent entry is marked.
    EXPECT_EQ(store().getInt("getrecentColorint"), 20);
    // The list keeps six entries: the new colour goes first, kRecent[4] is dropped and kRecent[5]
    // remains last.
    const std::vector<Color> expected = {hex("f44336"), kRecent[0], kRecent[1],
                                         kRecent[2],    kRecent[3], kRecent[5]};
    EXPECT_EQ(store().loadRecentColors(), expected) << "the old fifth drops out, the sixth stays";
}

// A recent pick stores its colour at once and writes 20 plus its position to the index key (22 for
// position 2), which becomes 20 on leaving; the recent list itself is never reordered.
TEST_F(ColourTest, ARecentColourIsStoredAtOnceAndLeavesTheRecentListAsItIs) {
    ColourVC* screen = open("Date Color");
    screen->pickRecent(2);
    EXPECT_EQ(stored("getDSColor"), kRecent[2]);
    EXPECT_EQ(store().getInt("setDSColorInt"), 22) << "where it was picked, at once";
    EXPECT_EQ(store().getInt("getrecentColorint"), 2);
    EXPECT_EQ(screen->collViewRecent()->swatches()->marked(), 2);
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), -1);

    leave(screen);
    EXPECT_EQ(store().getInt("setDSColorInt"), 20);
    EXPECT_EQ(store().getInt("getrecentColorint"), 2);
    EXPECT_EQ(stored("getDSColor"), kRecent[2]);
    EXPECT_EQ(store().loadRecentColors(), kRecent);
}

// Leaving without a pick still pushes the current colour when its index key points into the
// palette (13 here).
TEST_F(ColourTest, LeavingWithoutAPickPutsTheCurrentColourFirstWhenItCameFromThePalette) {
    store().storeColor(hex("4caf50"), "setlogoColor");
    store().setInt("setcolorintlogo", 13);
    leave(open("Logo Color"));
    EXPECT_EQ(store().loadRecentColors().front(), hex("4caf50"));
    EXPECT_EQ(store().getInt("setcolorintlogo"), 13);
}

// Index 20 with getrecentColorint 3 marks recent position 3 and no palette entry; leaving then
// pushes nothing.
TEST_F(ColourTest, AColourFromTheRecentListKeepsItsMarkAndIsNotPushedAgain) {
    store().storeColor(kRecent[3], "saveColor");
    store().setInt("setcolorint", 20);
    store().setInt("getrecentColorint", 3);
    ColourVC* screen = open("Font Color");
    EXPECT_EQ(screen->collViewRecent()->swatches()->marked(), 3);
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), -1);
    leave(screen);
    EXPECT_EQ(store().loadRecentColors(), kRecent);
    EXPECT_EQ(store().getInt("getrecentColorint"), 3);
}

// A palette index ignores the recent mark 1 set for some other target, and leaving resets
// getrecentColorint to 20.
TEST_F(ColourTest, APaletteIndexDropsTheRecentMarkLeftByAnotherTarget) {
    store().setInt("setcolorint", 6);
    store().setInt("getrecentColorint", 1);
    ColourVC* screen = open("Font Color");
    EXPECT_EQ(screen->recentColrIndex(), ColourVC::kNoRecent);
    EXPECT_EQ(screen->collViewRecent()->swatches()->marked(), -1);
    leave(screen);
    EXPECT_EQ(store().getInt("getrecentColorint"), 20);
}

// With the background mode off a cover lies over the colours: the switch reads "Off", no mark
// shows and a tap lands on the cover, storing nothing. Switching on by mouse stores the mode at
// once, lifts the cover, restores the stored mark and lets taps store; Space turns it off again.
TEST_F(ColourTest, WithTheBackgroundOffTheColoursAreCoveredUnmarkedAndTakeNoTaps) {
    store().storeColor(hex("9c27b0"), "setBGColor");
    store().setInt("setcolorBGint", 6);
    store().setBool("getBGColorMode", false);
    ColourVC* screen = open("Background Color");
    // Lets queued events run, so isVisible reflects the shown screen.
    app.advance(0);
    EXPECT_TRUE(screen->viewBGBack()->isVisible());
    EXPECT_FALSE(screen->switchBG()->isChecked());
    EXPECT_EQ(screen->switchBG()->text(), "Background Color Off");
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), -1);
    SwatchGrid* palette = screen->colorcollview();
    // tapAt returns the widget that received the tap, which shows what the cover intercepts.
    QWidget* hit = test::tapAt(palette->viewport(), palette->cellRect(4).center());
    EXPECT_EQ(hit, screen->viewBGBack()) << "the cover takes the tap";
    EXPECT_EQ(stored("setBGColor"), hex("9c27b0"));
    EXPECT_EQ(store().getInt("setcolorBGint"), 6);

    QTest::mouseClick(screen->switchBG(), Qt::LeftButton);
    EXPECT_TRUE(store().getBool("getBGColorMode")) << "stored at once";
    EXPECT_FALSE(screen->viewBGBack()->isVisible());
    EXPECT_EQ(screen->switchBG()->text(), "Background Color On");
    EXPECT_EQ(screen->switchBG()->accessibleName(), "Background Color On");
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), 6) << "the stored index's mark shows";
    test::tapAt(palette->viewport(), palette->cellRect(4).center());
    EXPECT_EQ(stored("setBGColor"), hex("f44336"));

    QTest::keyClick(screen->switchBG(), Qt::Key_Space);
    EXPECT_FALSE(store().getBool("getBGColorMode"));
    EXPECT_TRUE(screen->viewBGBack()->isVisible());
}

// Choosing pickerIndex opens a dialog seeded with the current colour (black by default). Its
// colour is drawn live but stored only on accept, after which the dialog is gone, the index key
// holds 19 and leaving pushes the new colour first.
TEST_F(ColourTest, TheColourDialogAppliesItsColourWhenAccepted) {
    ColourVC* screen = open("Font Color");
    screen->pickPalette(ColourPalette::pickerIndex);
    QColorDialog* dialog = screen->colourPicker();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->currentColor(), QColor(Qt::black)) << "it starts from the current colour";
    EXPECT_EQ(screen->colouInt(), ColourPalette::pickerIndex);
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), -1) << "the picker entry never shows the mark";

    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(drawnSwatch(screen), QColor(0x12, 0x34, 0x56)) << "shown while the dialog is open";
    EXPECT_EQ(stored("saveColor"), Color::black()) << "not stored before the dialog closes";
    dialog->accept();
    app.advance(0);
    EXPECT_EQ(screen->colourPicker(), nullptr);
    // Color components are fractions of 1, so each byte is divided by 255.
    EXPECT_EQ(stored("saveColor"), Color({0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}));
    EXPECT_EQ(store().getInt("setcolorint"), 19);
    leave(screen);
    EXPECT_EQ(store().loadRecentColors().front(), Color({0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}));
}

// The dialog offers alpha and starts from the clear background's alpha 0; an accepted alpha of
// 0x80 is stored as 0x80/255.
TEST_F(ColourTest, TheColourDialogKeepsOpacitySoATranslucentColourCanBePicked) {
    store().setBool("getBGColorMode", true);
    store().storeColor(Color::clear(), "setBGColor");
    ColourVC* screen = open("Background Color");
    screen->pickPalette(ColourPalette::pickerIndex);
    QColorDialog* dialog = screen->colourPicker();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel)) << "the dialog offers opacity";
    EXPECT_EQ(dialog->currentColor().alpha(), 0) << "it starts from the clear background, not opaque black";
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56, 0x80));
    dialog->accept();
    app.advance(0);
    EXPECT_EQ(stored("setBGColor"), Color({0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 0x80 / 255.0}));
}

TEST_F(ColourTest, EveryTargetsRecentColoursShowAboveThePreviewBand) {
    // Measured with the app's look: the style sheet's paddings decide what fits.
    ASSERT_TRUE(Theme::apply());
    // Resets the style sheet when the test leaves scope, even when an ASSERT returns early, so the
    // theme does not leak into later tests.
    const struct Unstyle {
        ~Unstyle() { qApp->setStyleSheet(QString()); }
    } unstyle;
    for (const auto& [title, isDate] :
         {std::pair{"Background Color", false}, std::pair{"Background Color", true},
          std::pair{"Font Color", false}}) {
        SCOPED_TRACE(std::string(title) + (isDate ? " (date)" : ""));
        ColourVC* screen = open(title, isDate);
        ASSERT_NE(screen, nullptr);
        // Layout is forced and events processed so the geometry is final before it is measured.
        screen->layout()->activate();
        QApplication::processEvents();
        SwatchGrid* recent = screen->collViewRecent();
        auto* page = screen->findChild<QScrollArea*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << "the page fits: nothing hides under the band";
        const QWidget* card = recent->parentWidget();
        // The card's bottom edge, mapped into the page viewport, must be within the viewport's
        // height.
        EXPECT_LE(card->mapTo(page->viewport(), QPoint(0, card->height())).y(), page->viewport()->height())
            << "the recent colours' card ends above the preview band";
        EXPECT_GE(screen->colorcollview()->height(), 4 * 40) << "the palette keeps room for its four rows";
        leave(screen);
    }
}

// Rejecting the dialog restores the colour, the drawn swatch, the index 12 and its mark, and
// leaves the stored values as they were.
TEST_F(ColourTest, ACancelledColourDialogPutsEverythingBack) {
    store().storeColor(hex("009688"), "saveColor");
    store().setInt("setcolorint", 12);
    ColourVC* screen = open("Font Color");
    screen->pickPalette(ColourPalette::pickerIndex);
    ASSERT_NE(screen->colourPicker(), nullptr);
    screen->colourPicker()->setCurrentColor(QColor(Qt::yellow));
    screen->colourPicker()->reject();
    app.advance(0);
    EXPECT_EQ(screen->colorvar(), hex("009688"));
    EXPECT_EQ(drawnSwatch(screen), QColor(0x00, 0x96, 0x88));
    EXPECT_EQ(screen->colouInt(), 12);
    EXPECT_EQ(screen->colorcollview()->swatches()->marked(), 12);
    EXPECT_EQ(stored("saveColor"), hex("009688"));
    EXPECT_EQ(store().getInt("setcolorint"), 12);
}

TEST_F(ColourTest, ColourDataThatCannotBeReadStartsFromTheTargetsDefault) {
    // Three bytes that are not colour data: the screen falls back to the clear default and logs a
    // line starting with "color error ".
    store().setValue("setBGDTColor", Bytes{1, 2, 3});
    test::ConsoleCapture console;
    ColourVC* screen = open("Background Color", true);
    EXPECT_EQ(screen->colorvar(), Color::clear());
    EXPECT_EQ(screen->colourName()->text(), "Clear");
    ASSERT_FALSE(console.lines().empty());
    // rfind from position 0 returns 0 only when the line starts with the text.
    EXPECT_EQ(console.lines().front().rfind("color error ", 0), 0u);
}

// With one stored recent colour the four other places are white, and picking one of them stores
// white.
TEST_F(ColourTest, AShortRecentListShowsWhiteInTheEmptyPlaces) {
    store().storeRecentColors({hex("f44336")});
    ColourVC* screen = open("Font Color");
    const auto& recent = screen->collViewRecent()->swatches()->swatches();
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent[0].color, QColor(0xf4, 0x43, 0x36));
    EXPECT_EQ(recent[1].color, QColor(Qt::white));
    screen->pickRecent(3);
    EXPECT_EQ(stored("saveColor"), Color::white());
}

TEST_F(ColourTest, PreviewIsRefusedWhileBothStampLinesAreOff) {
    store().setBool("getQuillmark", true);
    store().setBool("getShotBy", true);
    ColourVC* screen = open("Font Color");
    // The pick is stored before preview is tried, so a refused preview still leaves index 2 in the
    // store.
    screen->pickPalette(2);
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "ColourVC");
    EXPECT_EQ(
        app.window->messageBar().currentText(),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");
    EXPECT_EQ(store().getInt("setcolorint"), 2) << "picks made so far are stored";

    // Turning the shot-by line back on is enough for preview to open.
    store().setBool("getShotBy", false);
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC");
    app.window->pop(false);
    EXPECT_EQ(screen->colouInt(), 2) << "coming back from the preview keeps the screen's state";
    EXPECT_EQ(store().loadRecentColors(), kRecent) << "the preview path saves nothing";
}

TEST_F(ColourTest, TheKeyboardPicksAndEveryControlHasAName) {
    ColourVC* screen = open("Background Color");
    app.advance(0);
    screen->switchBackground(true);
    SwatchGrid* palette = screen->colorcollview();
    palette->setFocus();
    palette->setCurrentIndex(palette->model()->index(0, 0));
    // From entry 0, Right goes to 1 and Down to 6, so a palette row holds five entries.
    QTest::keyClick(palette, Qt::Key_Right);
    QTest::keyClick(palette, Qt::Key_Down);
    QTest::keyClick(palette, Qt::Key_Return);
    EXPECT_EQ(store().getInt("setcolorBGint"), 6) << "right then down lands on the second row's second entry";
    EXPECT_EQ(stored("setBGColor"), hex("9c27b0"));
    SwatchGrid* recent = screen->collViewRecent();
    recent->setFocus();
    // Row 1 of the recent grid is recent position 1, stored as index 21.
    recent->setCurrentIndex(recent->model()->index(1, 0));
    QTest::keyClick(recent, Qt::Key_Space);
    EXPECT_EQ(store().getInt("setcolorBGint"), 21);
    EXPECT_EQ(stored("setBGColor"), kRecent[1]);

    int named = 0;
    // unnamedControls lists controls without a name and counts the named ones through its second
    // argument.
    EXPECT_EQ(test::unnamedControls(screen, named), std::vector<std::string>{});
    EXPECT_GE(named, 5);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(palette);
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->childCount(), 20);
    // Each swatch's accessible name is its colour name plus hex; entry 19 is the custom-colour
    // entry.
    EXPECT_EQ(grid->child(4)->text(QAccessible::Name), "Red, #F44336");
    EXPECT_EQ(grid->child(19)->text(QAccessible::Name), "Custom Color");
    EXPECT_EQ(grid->child(6)->text(QAccessible::Description), "") << "the mark follows the stored index only";
}

// The toggle action picks the swatch just as a tap does; the "Selected" description follows the
// stored index, and the view's own selection stays empty after both action and click.
TEST_F(ColourTest, AScreenReaderPicksASwatchWithItsToggleAction) {
    ColourVC* screen = open("Font Color");
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(screen->colorcollview());
    ASSERT_NE(grid, nullptr);
    QAccessibleInterface* red = grid->child(4);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(red->actionInterface(), nullptr);
    red->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(stored("saveColor"), hex("f44336"));
    EXPECT_EQ(store().getInt("setcolorint"), 4);
    EXPECT_EQ(grid->child(4)->text(QAccessible::Description), "Selected");
    EXPECT_TRUE(screen->colorcollview()->selectionModel()->selectedIndexes().isEmpty())
        << "nothing stays selected";
    QTest::mouseClick(screen->colorcollview()->viewport(), Qt::LeftButton, {},
                      screen->colorcollview()->cellRect(4).center());
    EXPECT_TRUE(screen->colorcollview()->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(ColourTest, TheHomeRowShowsTheColourPickedOnReturn) {
    auto* home = qobject_cast<HomeVC*>(app.window->stack().top());
    ASSERT_NE(home, nullptr);
    // Row 5 of section 0 on the home settings panel opens the font colour editor.
    QTest::mouseClick(home->settingsPanel()->settingsRow(0, 5), Qt::LeftButton);
    auto* screen = qobject_cast<ColourVC*>(app.window->stack().top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->target().colourKey, "saveColor");
    screen->pickPalette(10);
    leave(screen);
    TableRow* row = home->settingsPanel()->settingsRow(0, 5);
    // Back on HomeVC the row shows palette entry 10's colour and reports its hex as its
    // description.
    EXPECT_EQ(row->swatch(), QColor(0x21, 0x96, 0xf3));
    EXPECT_EQ(row->accessibleDescription(), "#2196F3");
}

} // namespace
} // namespace qm
