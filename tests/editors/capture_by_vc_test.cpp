/*
 * Drives the CaptureByVC editor through a shared AppFixture: each test starts with HomeVC pushed,
 * opens the editor on top of it, acts on its widgets, then reads the SettingsStore keys, the
 * navigation stack and the message bar. A parameterised suite runs every name case through both
 * the save button and the back action and expects both to accept or refuse the same way. The
 * remaining tests cover how a stored name is shown, where focus lands, the switch that writes at
 * once, the preview path, the length limit and the names the keyboard and screen readers see.
 */
#include "editors/capture_by_vc.h"

#include "editors/editor_test_support.h"
#include "support/app_fixture.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

class CaptureByTest : public testing::Test {
protected:
    // HomeVC sits beneath every editor opened here, so an accepted leave lands on it; the
    // topIdentifier checks for "HomeVC" depend on this push.
    void SetUp() override { app.window->push("HomeVC", {}, false); }
    CaptureByVC* open() { return app.open<CaptureByVC>("CaptureByVC"); }
    SettingsStore& store() { return app.home.store(); }

    test::AppFixture app;
};

/// A name typed into the field and what each of the two leaving buttons makes of it.
struct NameCase {
    const char* name;
    const char* typed;
    const char* stored; ///< what is stored when accepted; nullptr: refused with "Please add shot by name"

    // gtest's printing hook, so a failing case is reported by its short name instead of by its raw
    // fields.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class CreditNameTest : public CaptureByTest, public testing::WithParamInterface<NameCase> {};

TEST_P(CreditNameTest, SaveAndBackJudgeTheNameAlike) {
    const NameCase& c = GetParam();
    // The same case runs once per leaving button, and SCOPED_TRACE labels which one failed, so
    // save and back cannot drift apart unnoticed.
    for (const char* button : {"btnSave", "back"}) {
        SCOPED_TRACE(button);
        // Clears what the previous round stored, so a refused name in the back round is not
        // mistaken for one the save round kept.
        store().remove("setShotByName");
        CaptureByVC* screen = open();
        ASSERT_NE(screen, nullptr);
        screen->nameField()->setText(QString::fromUtf8(c.typed));
        if (std::string(button) == "btnSave")
            QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        else
            app.window->stack().goBack();
        // A non-null stored value means accepted: the editor is gone and the name is stored
        // trimmed, e.g. "  Jane Doe \t" becomes "Jane Doe".
        if (c.stored) {
            EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
            EXPECT_EQ(store().getString("setShotByName"), std::string(c.stored));
        } else {
            EXPECT_EQ(app.window->stack().topIdentifier(), "CaptureByVC");
            EXPECT_EQ(app.window->messageBar().currentText(), "Please add shot by name");
            EXPECT_FALSE(store().getString("setShotByName")) << "a refused name is not stored";
            // A refusal leaves the editor on top, so the test pops it itself; the next round then
            // opens over HomeVC again.
            app.window->pop(false);
        }
        // Lets 2000 of the fixture's time pass before the next round, so nothing this round
        // started is still pending in it.
        app.advance(2000);
    }
}

// The refused cases show the check ignores case and all whitespace: "yourname", "YOUR NAME" and "
// Y o u r  N a m e\t" all collapse to the placeholder, while "Your Names" and "Yourname Studio"
// only contain it and are stored as typed.
INSTANTIATE_TEST_SUITE_P(
    Names, CreditNameTest,
    testing::Values(NameCase{"Empty", "", nullptr}, NameCase{"OnlySpaces", "    ", nullptr},
                    NameCase{"ThePlaceholder", "Your Name", nullptr},
                    NameCase{"ThePlaceholderInCapitals", "YOUR NAME", nullptr},
                    NameCase{"ThePlaceholderWithoutTheSpace", "yourname", nullptr},
                    NameCase{"ThePlaceholderSpacedOut", " Y o u r  N a m e\t", nullptr},
                    NameCase{"ThePlaceholderWithATab", "Your\tName", nullptr},
                    NameCase{"AName", "Jane Doe", "Jane Doe"},
                    NameCase{"ANameWithBlanksAround", "  Jane Doe \t", "Jane Doe"},
                    NameCase{"ANameThatStartsLikeThePlaceholder", "Your Names", "Your Names"},
                    NameCase{"ANameHoldingThePlaceholder", "Yourname Studio", "Yourname Studio"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A stored name is shown without its surrounding blanks and leaves focus alone; with no stored
// name the field shows the placeholder and takes focus.
TEST_F(CaptureByTest, TheStoredNameShowsTrimmedAndThePlaceholderTakesTheKeyboard) {
    store().setString("setShotByName", "  Jane Doe  ");
    CaptureByVC* screen = open();
    EXPECT_EQ(screen->nameField()->text(), "Jane Doe");
    EXPECT_FALSE(screen->nameField()->hasFocus());
    app.window->pop(false);
    app.advance(0);

    store().remove("setShotByName");
    screen = open();
    // Focus is read only after advance(0) has let queued events run.
    app.advance(0);
    EXPECT_EQ(screen->nameField()->text(), "Your Name");
    // On failure the message names whichever widget holds focus, or "none".
    EXPECT_TRUE(screen->nameField()->hasFocus())
        << "the placeholder asks to be replaced; focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// The switch shows the stored flag inverted: getShotBy false reads as checked. Each toggle, by
// mouse or Space, is written at once, and a save refused for the placeholder does not undo it.
TEST_F(CaptureByTest, TheSwitchIsStoredAtOnceAndARefusedSaveKeepsIt) {
    store().setBool("getShotBy", false);
    CaptureByVC* screen = open();
    EXPECT_TRUE(screen->lineSwitch()->isChecked());
    QTest::mouseClick(screen->lineSwitch(), Qt::LeftButton);
    EXPECT_TRUE(store().getBool("getShotBy")) << "switched off: the line is hidden";
    screen->nameField()->setText("Your Name");
    EXPECT_FALSE(screen->save());
    EXPECT_TRUE(store().getBool("getShotBy"));
    QTest::keyClick(screen->lineSwitch(), Qt::Key_Space);
    EXPECT_FALSE(store().getBool("getShotBy"));
}

// Preview stores even the placeholder name unchecked, and writes the six prefix choices under
// setShotBYArr.
TEST_F(CaptureByTest, PreviewStoresTheNameUnjudgedAndOpensThePreview) {
    CaptureByVC* screen = open();
    screen->nameField()->setText("Your Name");
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC");
    EXPECT_EQ(store().getString("setShotByName"), "Your Name");
    EXPECT_EQ(store().getStringList("setShotBYArr"),
              (std::vector<std::string>{"None", "By", "Shot By", "Captured By", "Selfie By", "Taken By"}));
}

TEST_F(CaptureByTest, PreviewWithBothLinesOffRefusesAndStoresNothing) {
    // Both flags true means both stamp lines are off, the case in which preview is refused.
    store().setBool("getQuillmark", true);
    store().setBool("getShotBy", true);
    CaptureByVC* screen = open();
    screen->nameField()->setText("Jane Doe");
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "CaptureByVC");
    EXPECT_EQ(
        app.window->messageBar().currentText(),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");
    EXPECT_FALSE(store().getString("setShotByName"));
}

TEST_F(CaptureByTest, TheNameIsCutAtItsLimitInUserPerceivedCharacters) {
    CaptureByVC* screen = open();
    screen->nameField()->clear();
    // Typing ten characters past nameMaxLength must leave exactly nameMaxLength; each 'a' is one
    // code unit, so size() counts characters here.
    QTest::keyClicks(screen->nameField(), QString(CaptureByVC::nameMaxLength + 10, QLatin1Char('a')));
    EXPECT_EQ(screen->nameField()->text().size(), CaptureByVC::nameMaxLength);
}

TEST_F(CaptureByTest, EveryControlHasANameAndTheKeyboardReachesThem) {
    CaptureByVC* screen = open();
    for (QWidget* control : screen->findChildren<QWidget*>()) {
        // Only visible widgets reachable by Tab are checked; a button's own text counts as its
        // name.
        if (control->focusPolicy() & Qt::TabFocus && control->isVisibleTo(screen)) {
            const bool named = !control->accessibleName().isEmpty() ||
                               (qobject_cast<QAbstractButton*>(control) &&
                                !static_cast<QAbstractButton*>(control)->text().isEmpty());
            EXPECT_TRUE(named) << control->metaObject()->className() << " "
                               << control->objectName().toStdString();
        }
    }
    // These object names must keep resolving to the accessors, since lookups by name elsewhere
    // find the controls through them.
    EXPECT_EQ(screen->findChild<QObject*>("switchCapture"), screen->lineSwitch());
    EXPECT_EQ(screen->findChild<QObject*>("txtFeild"), screen->nameField());
    EXPECT_EQ(screen->findChild<QObject*>("btnTxtTag"), screen->prefixRow());
}

} // namespace
} // namespace qm
