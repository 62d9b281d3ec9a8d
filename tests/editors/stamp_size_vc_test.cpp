/*
 * Tests the StampSizeVC list screen in each of its four modes, which are picked by the
 * strnavigation property given at open. The fixture starts every test from the home screen, so
 * saving or leaving the list must land back on home. The parameterised test loads a stored choice,
 * clicks another row, and checks which settings keys change at once and which change only on
 * leaving. The remaining tests cover back, Escape and an edge drag saving like Save, dates drawn
 * from a fixed clock, rows drawn in their own fonts, the check mark's pixels, scrolling, the
 * preview guard and keyboard and accessibility behaviour.
 */
#include "editors/stamp_size_vc.h"

#include "core/settings_store.h"
#include "editors/stamp_style_delegate.h"
#include "editors/stamp_style_list_model.h"
#include "stamp/font_registry.h"
#include "support/app_fixture.h"
#include "ui/message_bar.h"
#include "ui/navigation_bar.h"
#include "ui/navigation_stack.h"
#include "ui/theme.h"

#include <QFontInfo>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <variant>

namespace qm {
namespace {

using Value = std::variant<std::int64_t, std::string>;
using Keys = std::map<std::string, Value>;

// Each test starts with the stamp set up and the home screen on top, so every list opened
// afterwards sits directly above home.
class StampListTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp();
        // An ASSERT in SetUp stops the test body from running if home failed to open.
        ASSERT_NE(app.open<QWidget>("HomeVC"), nullptr);
    }
    SettingsStore& store() { return app.home.store(); }
    // The title goes in as the strnavigation property, which selects the list's mode. advance(0)
    // runs the main queue tasks that are due now, so the rows are filled and scrolled before the
    // test reads them.
    StampSizeVC* open(const char* title) {
        auto* screen = app.open<StampSizeVC>("StampSizeVC", {{QStringLiteral("strnavigation"), title}});
        app.advance(0);
        return screen;
    }
    bool onHome() const { return app.window->stack().topIdentifier() == "HomeVC"; }
    // Reads each key from the store by the type its variant holds, integers through getInt and
    // strings through getString. The message names the key and the phase, so a failure shows
    // whether atOnce, untilSave or onSave broke.
    void expectKeys(const Keys& keys, const char* when) {
        for (const auto& [key, value] : keys) {
            if (const auto* number = std::get_if<std::int64_t>(&value))
                EXPECT_EQ(store().getInt(key), *number) << key << " " << when;
            else
                EXPECT_EQ(store().getString(key), std::get<std::string>(value)) << key << " " << when;
        }
    }
    /// Noon (UTC) on `day` December 2026.
    static DateStampFormatter::Clock december(int day) {
        // Zero-initialised so minutes, seconds and the DST flag start at zero. tm_year counts
        // years from 1900 and tm_mon counts months from zero. timegm reads the struct as UTC, so
        // the instant is the same in any machine time zone.
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 11;
        t.tm_mday = day;
        t.tm_hour = 12;
        const auto instant = std::chrono::system_clock::from_time_t(timegm(&t));
        // The clock returns the same captured instant on every call, so each date sample built
        // from it is a fixed string.
        return [instant] { return instant; };
    }

    test::AppFixture app;
};

// One list mode: title selects it, set stores the starting choice, checked is the row expected to
// be ticked on open, rows is the list length, and chosen is the row clicked next.
struct ModeCase {
    const char* title;
    std::function<void(SettingsStore&)> set;
    int checked;
    int rows;
    int chosen;
    Keys atOnce;    // written by choosing
    Keys untilSave; // still the old values after choosing
    Keys onSave;    // after leaving
};

class StampListModeTest : public StampListTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(StampListModeTest, LoadsChoosesAndSavesTheModesKeys) {
    const ModeCase& c = GetParam();
    c.set(store());
    StampSizeVC* screen = open(c.title);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->navigationBar()->title(), c.title);
    // ASSERT rather than EXPECT, so the loop below never asks for rows beyond the model.
    ASSERT_EQ(screen->model()->rowCount(), c.rows);
    EXPECT_EQ(screen->index(), c.checked);
    // Exactly one row, the one in checked, may report Qt::Checked.
    for (int row = 0; row < c.rows; ++row)
        EXPECT_EQ(screen->model()->index(row).data(Qt::CheckStateRole).toInt() == Qt::Checked,
                  row == c.checked);

    const QModelIndex chosen = screen->model()->index(c.chosen);
    // The row is scrolled into view first so that visualRect lies inside the viewport and the
    // click hits that row.
    screen->list()->scrollTo(chosen);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                      screen->list()->visualRect(chosen).center());
    EXPECT_EQ(screen->index(), c.chosen);
    EXPECT_EQ(chosen.data(Qt::CheckStateRole).toInt(), Qt::Checked) << "the check mark moves";
    expectKeys(c.atOnce, "at once");
    expectKeys(c.untilSave, "before saving");

    // Save writes the deferred keys and pops back to home, which the onHome check confirms.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(onHome());
    expectKeys(c.atOnce, "after saving");
    expectKeys(c.onSave, "after saving");
}

// Worked case, Font Style: the stored 3 is ticked on open. Clicking row 6 writes both font name
// keys at once, setFontStyleInt stays 3 until Save and then reads 6. In Date Format and Logo
// Position every key is written on choosing, so untilSave and onSave are empty.
INSTANTIATE_TEST_SUITE_P(
    Modes, StampListModeTest,
    testing::Values(
        ModeCase{"Font Style", [](SettingsStore& s) { s.setInt("setFontStyleInt", 3); }, 3, 36, 6,
                 Keys{{"setFontname", "Amita-Bold"}, {"settblFontname", "Amita-Bold"}},
                 Keys{{"setFontStyleInt", 3}}, Keys{{"setFontStyleInt", 6}}},
        ModeCase{
            "Font Format", [](SettingsStore& s) { s.setInt("setDateFontStyleInt", 2); }, 2, 36, 20,
            Keys{{"getDateFontFormat", "HarvestBarnDEMO-Regular"}, {"setDatetblFontFormat", "HarvestBarnr"}},
            Keys{{"setDateFontStyleInt", 2}}, Keys{{"setDateFontStyleInt", 20}}},
        ModeCase{"Date Format", [](SettingsStore& s) { s.setInt("setDateFormatInt", 10); }, 10, 60, 33,
                 Keys{{"getDateFormat", "dd'th' MMM yyyy"}, {"setDateFormatInt", 33}}, Keys{}, Keys{}},
        ModeCase{"Logo Position", [](SettingsStore& s) { s.setString("setLogoPosition", "Top to Text"); }, 1,
                 2, 0, Keys{{"setLogoPosition", "Left to Text"}}, Keys{}, Keys{}}),
    [](const testing::TestParamInfo<ModeCase>& info) {
        // The case name is the title without spaces, for example "Font Style" becomes FontStyle,
        // because gtest names allow only letters, digits and underscores.
        std::string name = info.param.title;
        std::erase(name, ' ');
        return name;
    });

TEST_F(StampListTest, BackEscapeAndTheEdgeSwipeSaveLikeSave) {
    // way 0 is the back button, 1 is Escape on the list and 2 is a drag from the left edge. Each
    // pass resets the index to 0 and chooses row way+1, so each way has to store a different
    // value.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        store().setInt("setFontStyleInt", 0);
        StampSizeVC* screen = open("Font Style");
        screen->choose(way + 1);
        // Choosing alone leaves the stored index at 0, so the value checked later can only have
        // come from leaving.
        ASSERT_EQ(store().getInt("setFontStyleInt"), 0);
        if (way == 0) {
            QTest::mouseClick(screen->navigationBar()->backButton(), Qt::LeftButton);
        } else if (way == 1) {
            QTest::keyClick(screen->list(), Qt::Key_Escape);
        } else {
            QWidget* under = screen->list()->viewport();
            // The drag starts 4 points in from the window's left edge, mapped into viewport
            // coordinates, and moves 60 and then 150 points right with a small vertical drift.
            const QPoint start = under->mapFrom(app.window.get(), QPoint(4, 400));
            QTest::mousePress(under, Qt::LeftButton, {}, start);
            QTest::mouseMove(under, start + QPoint(60, 2));
            QTest::mouseRelease(under, Qt::LeftButton, {}, start + QPoint(150, 4));
        }
        EXPECT_TRUE(onHome());
        // The stored index and the table font name both follow the row chosen, read from the same
        // fonts() entry.
        EXPECT_EQ(store().getInt("setFontStyleInt"), way + 1);
        EXPECT_EQ(store().getString("settblFontname"),
                  std::string(StampStyleChoice::fonts()[way + 1].display));
    }
}

TEST_F(StampListTest, DateSamplesUseTheStampsOrdinalSuffix) {
    // Row 33 is "dd'th' MMM yyyy": the 21st reads "21st" (not "21th"), the 22nd "22nd", the 11th "11th".
    StampSizeVC* screen = open("Date Format");
    // Each pair is a day and the start expected on row 33. For example day 13 must give "13th ",
    // not "13rd ".
    for (const auto& [day, start] :
         {std::pair{2, "02nd "}, {21, "21st "}, {22, "22nd "}, {11, "11th "}, {3, "03rd "}, {13, "13th "}}) {
        screen->setClock(december(day));
        EXPECT_TRUE(screen->model()->index(33).data().toString().startsWith(start)) << day;
        // Row 0 is zero-padded to two digits, so day 2 gives "02/12/26" and day 21 gives
        // "21/12/26".
        EXPECT_EQ(screen->model()->index(0).data().toString(),
                  QStringLiteral("%1/12/26").arg(day, 2, 10, QChar('0')))
            << "dd/MM/yy";
    }
}

TEST_F(StampListTest, FontRowsAreLiveSamplesInTheirOwnFonts) {
    // With the date format set to a year only, every Font Format row shows the same text from the
    // fixed clock, and the font's name moves to the accessible text.
    store().setString("getDateFormat", "yyyy");
    StampSizeVC* style = open("Font Style");
    StampStyleListModel* model = style->model();
    EXPECT_EQ(model->index(1).data().toString(), "DancingScript");
    // The delegate's row font is compared with the registry's size-12 font by family only, and it
    // must differ from row 0's family.
    const QFont dancing = style->delegate()->rowFont(model->index(1));
    ASSERT_TRUE(FontRegistry::shared().has("DancingScript"));
    EXPECT_EQ(dancing.family(), FontRegistry::shared().font("DancingScript", 12).family());
    EXPECT_NE(dancing.family(), style->delegate()->rowFont(model->index(0)).family());
    // save pops the list, so the next open again sits directly on home.
    style->save();

    StampSizeVC* format = open("Font Format");
    format->setClock(december(5));
    EXPECT_EQ(format->model()->index(0).data().toString(), "2026");
    EXPECT_EQ(format->model()->index(35).data().toString(), "2026") << "every row the same text";
    EXPECT_EQ(format->model()->index(35).data(Qt::AccessibleTextRole).toString(), "VastShadow");
    format->save();

    StampSizeVC* logo = open("Logo Position");
    // QFontInfo gives the family actually resolved, which for Logo Position rows must be the
    // theme's family.
    EXPECT_EQ(QFontInfo(logo->delegate()->rowFont(logo->model()->index(0))).family(), Theme::fontFamily());
}

TEST_F(StampListTest, OnlyTheChosenRowShowsTheCheckMark) {
    store().setString("setLogoPosition", "Top to Text");
    StampSizeVC* screen = open("Logo Position");
    // The viewport is grabbed once. accentIn counts strongly blue pixels (blue above 200, red and
    // green below 80) in the icon-wide strip just inside a row's right margin.
    const QImage shot = screen->list()->viewport()->grab().toImage();
    const auto accentIn = [&](int row) {
        const QRect rect = screen->list()->visualRect(screen->model()->index(row));
        const qreal ratio = shot.devicePixelRatio();
        int count = 0;
        for (int x = rect.right() - Theme::margin - Theme::iconSize; x < rect.right() - Theme::margin; ++x) {
            for (int y = rect.top(); y < rect.bottom(); ++y) {
                // The logical point is scaled by the grab's device pixel ratio, so on a high-DPI
                // screen the same spot is read in image pixels.
                const QColor c = shot.pixelColor(QPoint(x, y) * ratio);
                count += c.blue() > 200 && c.red() < 80 && c.green() < 80;
            }
        }
        return count;
    };
    // The stored "Top to Text" is row 1, so only row 1 may hold accent pixels.
    EXPECT_GT(accentIn(1), 10);
    EXPECT_EQ(accentIn(0), 0);
}

TEST_F(StampListTest, TheChosenRowIsScrolledToTheMiddle) {
    store().setInt("setDateFormatInt", 40);
    StampSizeVC* screen = open("Date Format");
    const QRect row = screen->list()->visualRect(screen->model()->index(40));
    // The chosen row's centre must lie within one row height of the viewport's vertical middle.
    EXPECT_NEAR(row.center().y(), screen->list()->viewport()->height() / 2, row.height());
}

TEST_F(StampListTest, PreviewIsRefusedWithBothLinesOffAndShowsTheChoiceOtherwise) {
    // With both getQuillmark and getShotBy true, Preview keeps the list on top and the message bar
    // shows the toggle warning.
    store().setBool("getQuillmark", true);
    store().setBool("getShotBy", true);
    StampSizeVC* screen = open("Font Style");
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "StampSizeVC");
    EXPECT_EQ(
        app.window->messageBar().currentText(),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");

    // Clearing getShotBy alone is enough for Preview to open.
    store().setBool("getShotBy", false);
    store().setInt("setFontStyleInt", 0);
    screen->choose(3);
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC");
    // The preview reads the font name written on choosing, while the stored index stays 0 until
    // the list is left.
    EXPECT_EQ(store().getString("setFontname"), "Yellowtail") << "the preview reads the font chosen";
    EXPECT_EQ(store().getInt("setFontStyleInt"), 0) << "nothing saved before leaving";
    // The first goBack returns from the preview to the list. The second leaves the list, and that
    // stores index 3.
    app.window->stack().goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "StampSizeVC");
    app.window->stack().goBack();
    EXPECT_EQ(store().getInt("setFontStyleInt"), 3);
}

TEST_F(StampListTest, ReturnChoosesTheCurrentRowAndEveryControlIsNamed) {
    store().setInt("setDateFontStyleInt", 0);
    StampSizeVC* screen = open("Font Format");
    // Focus and the current index are set, so Return acts on row 4 exactly as a keyboard user
    // would.
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(4));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    EXPECT_EQ(screen->index(), 4);
    EXPECT_EQ(store().getString("getDateFontFormat"), "AdineKirnberg-Script");
    // Every visible control that can take focus needs a non-empty accessible name. The objectName
    // in the message points at the one that lacks it.
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace qm
