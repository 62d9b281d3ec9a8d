/*
 * Tests the date and time stamp hub, stampingSettingVC, which shows seven setting rows, an on and
 * off switch and a cover that blocks the rows while the stamp is off. The fixture opens home,
 * waits for the window to become active and opens the hub with a formatter fixed to one instant,
 * English and UTC, so every date subtitle is a known string. The parameterised tests check what
 * the rows show for several stored states and which editor, with which properties, each row opens.
 * Other tests cover the switch, rows refreshing after an editor returns, the date font, the
 * preview guard, Escape, accessible names and the home row that opens the hub.
 */
#include "editors/stamping_setting_vc.h"

#include "core/settings_store.h"
#include "editors/colour_vc.h"
#include "screens/home_settings_panel.h"
#include "screens/home_vc.h"
#include "stamp/font_registry.h"
#include "support/app_fixture.h"
#include "support/widget_checks.h"
#include "ui/cover_view.h"
#include "ui/message_bar.h"
#include "ui/navigation_bar.h"
#include "ui/navigation_stack.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"

#include <QAccessible>
#include <QFontInfo>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace qm {
namespace {

/// 2 March 2026, 10:05 UTC.
const auto kInstant = std::chrono::system_clock::time_point(std::chrono::seconds(1772445900));

// Each test starts with the stamp set up, home on top and the window active.
class DateHubTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp();
        ASSERT_NE(app.open<HomeVC>("HomeVC"), nullptr);
        // Escape reaches the screen through the window's focus, as it does for the user.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
    }
    SettingsStore& store() { return app.home.store(); }
    /// Opens the hub on a fixed clock in English and UTC.
    stampingSettingVC* open() {
        auto* hub = app.open<stampingSettingVC>("stampingSettingVC");
        // The formatter is replaced before viewWillAppear because the rows read their date text
        // there. With a fixed instant, locale and zone, rows 0 and 3 always give the same text.
        hub->setDateFormatter(DateStampFormatter([] { return kInstant; }, "en_US", "UTC"));
        hub->viewWillAppear();
        app.advance(0);
        return hub;
    }

    test::AppFixture app;
};

// on is the expected switch state. subtitles are the seven rows' value texts in order, checked
// only on rows without a swatch. stampSwatch is row 5's colour.
struct RowsCase {
    const char* name;
    std::function<void(SettingsStore&)> set;
    bool on;
    // Seven entries, one for each row the loop checks.
    std::array<const char*, 7> subtitles;
    QColor stampSwatch;
    QColor backgroundSwatch; ///< invalid: the row shows its text and no swatch
};

class DateHubRowsTest : public DateHubTest, public testing::WithParamInterface<RowsCase> {};

TEST_P(DateHubRowsTest, RowsShowTheStoredSettings) {
    const RowsCase& c = GetParam();
    c.set(store());
    stampingSettingVC* hub = open();
    EXPECT_EQ(hub->navigationBar()->title(), "Date & Time Stamp");
    EXPECT_EQ(hub->swtch()->isChecked(), c.on);
    // The cover is visible exactly when the switch is off.
    EXPECT_EQ(hub->hideView()->isVisible(), !c.on) << "the cover is over the rows while the stamp is off";
    for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE(r);
        TableRow* row = hub->row(r);
        // Row 5 always shows a swatch. Row 6 shows one only when the case gives a valid background
        // colour, and otherwise its text is compared, for example "OFF".
        const bool swatch = r == 5 || (r == 6 && c.backgroundSwatch.isValid());
        EXPECT_EQ(row->showsSwatch(), swatch);
        if (!swatch) {
            EXPECT_EQ(row->valueText(), c.subtitles[static_cast<std::size_t>(r)]);
        }
        EXPECT_EQ(row->isEnabled(), c.on);
    }
    EXPECT_EQ(hub->row(5)->swatch(), c.stampSwatch);
    if (c.backgroundSwatch.isValid()) {
        EXPECT_EQ(hub->row(6)->swatch(), c.backgroundSwatch);
    }
}

// Four stored states. With the slider and transparency keys removed, both rows read "0 %". Where
// they are left alone they read "30 %" and "100 %". A stored background colour with its mode off
// reads "OFF". A mode that is on with no colour stored gives a swatch with alpha 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, DateHubRowsTest,
    testing::Values(
        RowsCase{"NothingStored",
                 [](SettingsStore& s) {
                     s.remove("setDateSliderValue");
                     s.remove("setDateTransValue");
                 },
                 false,
                 {"03/02/26 10:05 AM", "0 %", "0 %", "03/02/26 10:05 AM", "Bottom Right", "", "OFF"},
                 QColor(Qt::black),
                 QColor()},
        RowsCase{"OnWithItsOwnValues",
                 [](SettingsStore& s) {
                     s.setBool("getDateTimeStamp", true);
                     s.setString("getDateFormat", "dd'th' MMMM yyyy");
                     s.setInt("setDateSliderValue", 45);
                     s.setInt("setDateTransValue", 80);
                     s.setString("getDatePosition", "Top Left");
                     // These component sets must come back as pure red for the stamp swatch and
                     // pure blue for the background swatch.
                     s.storeColor({1, 0, 0, 1}, "getDSColor");
                     s.storeColor({0, 0, 1, 1}, "setBGDTColor");
                     s.setBool("getBGDTColorMode", true);
                 },
                 true,
                 {"02nd March 2026", "45 %", "80 %", "02nd March 2026", "Top Left", "", ""},
                 QColor(Qt::red),
                 QColor(Qt::blue)},
        RowsCase{"BackgroundStoredButOffReadsOff",
                 [](SettingsStore& s) {
                     s.setBool("getDateTimeStamp", true);
                     s.storeColor({0, 0, 1, 1}, "setBGDTColor");
                     s.setBool("getBGDTColorMode", false);
                 },
                 true,
                 {"03/02/26 10:05 AM", "30 %", "100 %", "03/02/26 10:05 AM", "Bottom Right", "", "OFF"},
                 QColor(Qt::black),
                 QColor()},
        RowsCase{"BackgroundOnWithNoColourIsClear",
                 [](SettingsStore& s) {
                     s.setBool("getDateTimeStamp", true);
                     s.setBool("getBGDTColorMode", true);
                 },
                 true,
                 {"03/02/26 10:05 AM", "30 %", "100 %", "03/02/26 10:05 AM", "Bottom Right", "", ""},
                 QColor(Qt::black),
                 QColor(0, 0, 0, 0)}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// row is the row tapped, identifier is the screen expected on top, and modes maps property names
// to the values the opened editor must hold.
struct TapCase {
    const char* name;
    int row;
    const char* identifier;
    QVariantMap modes;
};

class DateHubTapTest : public DateHubTest, public testing::WithParamInterface<TapCase> {};

TEST_P(DateHubTapTest, ARowOpensItsEditorWithItsModes) {
    const TapCase& c = GetParam();
    store().setBool("getDateTimeStamp", true);
    stampingSettingVC* hub = open();
    QTest::mouseClick(hub->row(c.row), Qt::LeftButton);
    ASSERT_EQ(app.window->stack().topIdentifier(), c.identifier);
    QWidget* editor = app.window->stack().top();
    // Each expected mode is read back as a dynamic Qt property of the top widget, using its key as
    // the property name.
    for (auto it = c.modes.begin(); it != c.modes.end(); ++it)
        EXPECT_EQ(editor->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
}

// With the stamp off, three routes are tried: a tap at the row's centre, which the cover receives
// instead; Space on the row; and a direct selectRow call. None of them may push an editor.
TEST_P(DateHubTapTest, WithTheDateStampOffATapDoesNothing) {
    const TapCase& c = GetParam();
    store().setBool("getDateTimeStamp", false);
    stampingSettingVC* hub = open();
    QWidget* hit = test::tapAt(hub->row(c.row), hub->row(c.row)->rect().center());
    EXPECT_EQ(hit, hub->hideView()) << "the cover takes the tap";
    QTest::keyClick(hub->row(c.row), Qt::Key_Space);
    hub->selectRow(1, c.row);
    EXPECT_EQ(app.window->stack().topIdentifier(), "stampingSettingVC");
}

// Rows 0 and 3 open the list editor in two modes, rows 1, 2 and 4 open the position editor on tabs
// 0, 1 and 2, and rows 5 and 6 open the colour editor.
INSTANTIATE_TEST_SUITE_P(
    Rows, DateHubTapTest,
    testing::Values(
        TapCase{"DateFormat", 0, "StampSizeVC", {{"strnavigation", "Date Format"}}},
        TapCase{"StampSize", 1, "PositionVC", {{"navigationBool", false}, {"selectedTab", 0}}},
        TapCase{"Transparency", 2, "PositionVC", {{"navigationBool", false}, {"selectedTab", 1}}},
        TapCase{"FontFormat", 3, "StampSizeVC", {{"strnavigation", "Font Format"}}},
        TapCase{"Position", 4, "PositionVC", {{"navigationBool", false}, {"selectedTab", 2}}},
        TapCase{"StampColor", 5, "ColourVC", {{"strNavigation", "Date Color"}, {"is_date", false}}},
        TapCase{
            "BackgroundColor", 6, "ColourVC", {{"strNavigation", "Background Color"}, {"is_date", true}}}),
    [](const testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// Nothing is stored first, so the hub opens with the cover up. A click stores true and lifts the
// cover, and Space on the switch toggles it back.
TEST_F(DateHubTest, TheSwitchIsStoredAtOnceAndUncoversTheRows) {
    stampingSettingVC* hub = open();
    ASSERT_TRUE(hub->hideView()->isVisible());
    QTest::mouseClick(hub->swtch(), Qt::LeftButton);
    EXPECT_TRUE(store().getBool("getDateTimeStamp"));
    EXPECT_TRUE(hub->switchBool());
    EXPECT_FALSE(hub->hideView()->isVisible());
    EXPECT_TRUE(hub->row(0)->isEnabled());
    QTest::keyClick(hub->swtch(), Qt::Key_Space);
    EXPECT_FALSE(store().getBool("getDateTimeStamp"));
    EXPECT_TRUE(hub->hideView()->isVisible());
}

// The store is changed while the position editor is on top. After the pop, rows 2 and 4 show the
// new values, so the hub reads the store again when it is shown.
TEST_F(DateHubTest, ComingBackFromAnEditorShowsWhatItChanged) {
    store().setBool("getDateTimeStamp", true);
    store().setInt("setDateTransValue", 40);
    stampingSettingVC* hub = open();
    EXPECT_EQ(hub->row(2)->valueText(), "40 %");
    QTest::mouseClick(hub->row(2), Qt::LeftButton);
    ASSERT_EQ(app.window->stack().topIdentifier(), "PositionVC");
    store().setInt("setDateTransValue", 100);
    store().setString("getDatePosition", "Center");
    app.window->pop(false);
    EXPECT_EQ(hub->row(2)->valueText(), "100 %");
    EXPECT_EQ(hub->row(4)->valueText(), "Center");
}

// Row 6 opens the colour editor with the background switched on. Palette 15 is picked and Escape
// leaves. The hub's swatch must then show the picked colour, while getBGColorMode stays false.
TEST_F(DateHubTest, TheColourEditorsChoiceShowsInTheSwatchOnReturn) {
    store().setBool("getDateTimeStamp", true);
    stampingSettingVC* hub = open();
    QTest::mouseClick(hub->row(6), Qt::LeftButton);
    auto* colour = qobject_cast<ColourVC*>(app.window->stack().top());
    ASSERT_NE(colour, nullptr);
    colour->switchBackground(true);
    colour->pickPalette(15);
    QTest::keyClick(colour, Qt::Key_Escape);
    app.advance(0);
    ASSERT_EQ(app.window->stack().top(), hub);
    EXPECT_TRUE(hub->row(6)->showsSwatch());
    EXPECT_EQ(hub->row(6)->swatch(), QColor(0xff, 0xeb, 0x3b));
    EXPECT_FALSE(store().getBool("getBGColorMode")) << "the stamp's own background is untouched";
}

// Only row 3's value font follows getDateFontFormat. Its pixel size matches row 0's, so only the
// family changes.
TEST_F(DateHubTest, FontFormatIsDrawnInTheDateFont) {
    store().setBool("getDateTimeStamp", true);
    store().setString("getDateFontFormat", "DancingScript");
    ASSERT_TRUE(FontRegistry::shared().has("DancingScript"));
    stampingSettingVC* hub = open();
    EXPECT_EQ(hub->row(3)->valueText(), "03/02/26 10:05 AM");
    EXPECT_EQ(QFontInfo(hub->row(3)->valueFont()).family(), "Dancing Script");
    EXPECT_EQ(QFontInfo(hub->row(0)->valueFont()).family(), "Roboto") << "the other rows keep the app's font";
    EXPECT_EQ(hub->row(3)->valueFont().pixelSize(), hub->row(0)->valueFont().pixelSize());

    // After the key is removed, viewWillAppear reads the store again and row 3 falls back to a
    // default family.
    store().remove("getDateFontFormat");
    hub->viewWillAppear();
    EXPECT_EQ(QFontInfo(hub->row(3)->valueFont()).family(), "Liberation Sans")
        << "Helvetica Neue when none is set";
}

TEST_F(DateHubTest, PreviewIsRefusedWhileBothStampLinesAreOff) {
    store().setBool("getQuillmark", true);
    store().setBool("getShotBy", true);
    stampingSettingVC* hub = open();
    QTest::mouseClick(hub->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "stampingSettingVC");
    EXPECT_EQ(
        app.window->messageBar().currentText(),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");
    // Clearing getQuillmark alone is enough for Preview to open.
    store().setBool("getQuillmark", false);
    QTest::mouseClick(hub->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC");
}

TEST_F(DateHubTest, EscapeGoesBackAndEveryControlHasAName) {
    store().setBool("getDateTimeStamp", true);
    stampingSettingVC* hub = open();
    // unnamedControls returns the names of controls that have no accessible name and counts the
    // named ones. Requiring at least 10 stops the check from passing on a hub where nothing was
    // found.
    int named = 0;
    EXPECT_EQ(test::unnamedControls(hub, named), std::vector<std::string>{});
    EXPECT_GE(named, 10);
    QAccessibleInterface* swtch = QAccessible::queryAccessibleInterface(hub->swtch());
    EXPECT_EQ(swtch->role(), QAccessible::CheckBox);
    // The switch is read as a checkbox whose name keeps the ampersand and whose state follows the
    // stored value.
    EXPECT_EQ(swtch->text(QAccessible::Name), "Date & Time Stamp") << "the ampersand is read, not dropped";
    EXPECT_TRUE(swtch->state().checked);
    // The key goes to the hub itself. It only arrives because SetUp waited for the window to
    // become active.
    QTest::keyClick(hub, Qt::Key_Escape);
    app.advance(0);
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_TRUE(store().getBool("getDateTimeStamp")) << "leaving changes nothing";
}

// The home settings row at (1, 0) opens the hub. Turning the switch on there and leaving with
// Escape must update that row's value to "ON".
TEST_F(DateHubTest, TheHomeRowOpensTheHubAndShowsTheSwitchOnReturn) {
    auto* home = qobject_cast<HomeVC*>(app.window->stack().top());
    QTest::mouseClick(home->settingsPanel()->settingsRow(1, 0), Qt::LeftButton);
    auto* hub = qobject_cast<stampingSettingVC*>(app.window->stack().top());
    ASSERT_NE(hub, nullptr);
    QTest::mouseClick(hub->swtch(), Qt::LeftButton);
    QTest::keyClick(hub, Qt::Key_Escape);
    app.advance(0);
    EXPECT_EQ(home->settingsPanel()->settingsRow(1, 0)->valueText(), "ON");
}

} // namespace
} // namespace qm
