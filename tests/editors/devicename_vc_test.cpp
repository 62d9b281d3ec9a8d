/*
 * Drives the device-name editor through a fixture that opens it above a home screen, and checks
 * what it shows and what saving writes to the settings store. A name comes from one of three
 * sources: a list row, a typed name or the camera switch. The tests check that only one source
 * carries a check mark at a time, and that a tap or keystroke picks a source while focus alone
 * does not. They also check that only the line switch reaches the store before save. A table of
 * save cases seeds the store, runs the user's steps, and compares either the written keys or the
 * refusal.
 */
#include "editors/devicename_vc.h"

#include "editors/device_name_list_model.h"
#include "editors/editor_test_support.h"
#include "support/app_fixture.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qm {
namespace {

using Source = DevicenameVC::NameSource;

// Each test starts from an active window with the home screen pushed. Opening the editor therefore
// puts it second on the stack, and a successful back or save lands on "HomeVC".
class DevicenameTest : public testing::Test {
protected:
    void SetUp() override {
        // Activation comes first because clicks hand keyboard focus to the name field only in an
        // active window, and the typed-name cases rely on that focus.
        test::activate(app);
        app.window->push("HomeVC", {}, false);
    }
    DevicenameVC* open() { return app.open<DevicenameVC>("DevicenameVC"); }
    SettingsStore& store() { return app.home.store(); }
    /// A click into the name field: editing begins.
    static void typeInto(DevicenameVC* screen, const QString& text) {
        // The click is what moves the source to typed. Calling setText alone leaves a list choice
        // standing, as the ListModeKeepsABlankTypedNameWithoutComplaint case shows.
        QTest::mouseClick(screen->nameField(), Qt::LeftButton);
        screen->nameField()->setText(text);
    }

    test::AppFixture app;
};

/// The stored state before, the user's steps, and what save writes (nothing: refused).
struct SaveCase {
    const char* name;
    std::function<void(SettingsStore&)> before;
    std::function<void(DevicenameVC*)> steps;
    Source source; ///< the source shown before saving
    // The expected values of getTblViewBool, setSelectedIndex, setCustomDeviceName, setDeviceName
    // and setDeviceNameFromCamera after a successful save.
    struct Written {
        bool listInUse;
        int row;
        const char* typed;
        const char* listName;
        bool fromCamera;
    };
    // Empty means save must return false, show the "Please add device name" message and leave the
    // editor on top.
    std::optional<Written> written;

    // Lets gtest print a failing case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceSaveTest : public DevicenameTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(DeviceSaveTest, SaveWritesTheNameAndItsSource) {
    const SaveCase& c = GetParam();
    // Every case starts from one stored state: a typed name, row 7, list in use and prefix index
    // 1. `before` then overrides parts of it. This is why the expected rows and typed names reuse
    // 7 and the stored name wherever the steps leave them alone.
    store().setString("setCustomDeviceName", "Pixel 8");
    store().setInt("setSelectedIndex", 7);
    store().setBool("getTblViewBool", true);
    store().setInt("setQuillmarkIndex", 1);
    c.before(store());
    DevicenameVC* screen = open();
    ASSERT_NE(screen, nullptr);
    c.steps(screen);
    EXPECT_EQ(screen->nameSource(), c.source);
    const bool saved = screen->save();
    // save reports success exactly when the case expects keys to be written.
    EXPECT_EQ(saved, c.written.has_value());
    if (!c.written) {
        EXPECT_EQ(app.window->messageBar().currentText(), "Please add device name");
        EXPECT_EQ(app.window->stack().topIdentifier(), "DevicenameVC");
        return;
    }
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(store().getBool("getTblViewBool"), c.written->listInUse);
    EXPECT_EQ(store().getInt("setSelectedIndex"), c.written->row);
    EXPECT_EQ(store().getString("setCustomDeviceName"), std::string(c.written->typed));
    EXPECT_EQ(store().getString("setDeviceName"), std::string(c.written->listName));
    EXPECT_EQ(store().getBool("setDeviceNameFromCamera"), c.written->fromCamera);
    // The prefix index and a six-entry prefix list are written by the same save, whichever source
    // the name came from.
    EXPECT_EQ(store().getInt("setQuillmarkIndex"), 1) << "the prefix is saved with the name";
    EXPECT_EQ(store().getStringList("setQuillmarkArr")->size(), 6u);
}

// The `before` hook for cases that keep the baseline store unchanged.
void nothing(SettingsStore&) {}

// Worked cases: row 5's name keeps its trailing space when saved. A stored row of 99 lies past the
// 41 rows and is saved as row 0 with row 0's name. A typed save keeps stored row 7 and writes row
// 7's name as the list name.
INSTANTIATE_TEST_SUITE_P(
    Modes, DeviceSaveTest,
    testing::Values(
        SaveCase{"ListRow", nothing, [](DevicenameVC* s) { test::tapRow(s->deviceList(), 5); }, Source::List,
                 SaveCase::Written{true, 5, "Pixel 8", "iPhone 12 Pro ", false}},
        SaveCase{"TypedName", nothing,
                 [](DevicenameVC* s) {
                     QTest::mouseClick(s->nameField(), Qt::LeftButton);
                     // Leading and trailing spaces and tabs are trimmed, so "My Camera" is what
                     // gets stored.
                     s->nameField()->setText(" \tMy Camera  ");
                 },
                 Source::Typed, SaveCase::Written{false, 7, "My Camera", "iPhone 12 mini", false}},
        SaveCase{"TypedNameEmptyIsRefused", nothing,
                 [](DevicenameVC* s) {
                     QTest::mouseClick(s->nameField(), Qt::LeftButton);
                     // Whitespace-only input trims to empty and is refused while the typed source
                     // is chosen.
                     s->nameField()->setText("   ");
                 },
                 Source::Typed, std::nullopt},
        SaveCase{"ListModeKeepsABlankTypedNameWithoutComplaint", nothing,
                 [](DevicenameVC* s) {
                     // No click comes first, so the source does not change. Tapping row 0 then
                     // saves in list mode, storing the blank typed name as "" without the refusal
                     // message.
                     s->nameField()->setText("   ");
                     test::tapRow(s->deviceList(), 0);
                 },
                 Source::List, SaveCase::Written{true, 0, "", "iPhone 13", false}},
        SaveCase{"CameraOverTheListName", nothing,
                 [](DevicenameVC* s) { QTest::mouseClick(s->cameraRow(), Qt::LeftButton); }, Source::Camera,
                 SaveCase::Written{true, 7, "Pixel 8", "iPhone 12 mini", true}},
        SaveCase{"CameraOverTheTypedName", [](SettingsStore& s) { s.setBool("getTblViewBool", false); },
                 [](DevicenameVC* s) { QTest::keyClick(s->cameraRow(), Qt::Key_Space); }, Source::Camera,
                 SaveCase::Written{false, 7, "Pixel 8", "iPhone 12 mini", true}},
        SaveCase{"CameraNeedsATypedNameToFallBackOn",
                 [](SettingsStore& s) {
                     // In typed mode with an empty stored name, choosing the camera still shows
                     // Camera as the source, but save refuses because there is no typed name to
                     // fall back on.
                     s.setBool("getTblViewBool", false);
                     s.setString("setCustomDeviceName", "");
                 },
                 [](DevicenameVC* s) { QTest::mouseClick(s->cameraRow(), Qt::LeftButton); }, Source::Camera,
                 std::nullopt},
        SaveCase{"StoredCameraStaysChosen",
                 [](SettingsStore& s) { s.setBool("setDeviceNameFromCamera", true); }, [](DevicenameVC*) {},
                 Source::Camera, SaveCase::Written{true, 7, "Pixel 8", "iPhone 12 mini", true}},
        SaveCase{"AListRowLeavesTheCamera",
                 [](SettingsStore& s) { s.setBool("setDeviceNameFromCamera", true); },
                 [](DevicenameVC* s) { test::tapRow(s->deviceList(), 40); }, Source::List,
                 SaveCase::Written{true, 40, "Pixel 8", "iPad 2", false}},
        SaveCase{"TypingLeavesTheCamera",
                 [](SettingsStore& s) { s.setBool("setDeviceNameFromCamera", true); },
                 [](DevicenameVC* s) { QTest::mouseClick(s->nameField(), Qt::LeftButton); }, Source::Typed,
                 SaveCase::Written{false, 7, "Pixel 8", "iPhone 12 mini", false}},
        SaveCase{"AStoredRowBeyondTheListStandsForTheFirst",
                 [](SettingsStore& s) { s.setInt("setSelectedIndex", 99); }, [](DevicenameVC*) {},
                 Source::List, SaveCase::Written{true, 0, "Pixel 8", "iPhone 13", false}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(DevicenameTest, EachSourceShowsItsOwnCheckMark) {
    store().setBool("getTblViewBool", true);
    store().setInt("setSelectedIndex", 3);
    DevicenameVC* screen = open();
    // The stored row 3 carries the list's check; the typed mark and the camera switch start off.
    EXPECT_EQ(screen->deviceModel()->checkedRow(), 3);
    EXPECT_FALSE(screen->typedCheck()->isVisible());
    EXPECT_FALSE(screen->cameraRow()->isChecked());

    // A click in the field clears the list check to -1 and shows the typed mark.
    QTest::mouseClick(screen->nameField(), Qt::LeftButton);
    EXPECT_EQ(screen->deviceModel()->checkedRow(), -1);
    EXPECT_TRUE(screen->typedCheck()->isVisible());

    QTest::mouseClick(screen->cameraRow(), Qt::LeftButton);
    EXPECT_TRUE(screen->cameraRow()->isChecked());
    EXPECT_FALSE(screen->typedCheck()->isVisible());
    EXPECT_EQ(screen->deviceModel()->checkedRow(), -1);
    // Turning the camera off restores the source that was active before it, which here is the
    // typed name.
    QTest::mouseClick(screen->cameraRow(), Qt::LeftButton);
    EXPECT_FALSE(screen->cameraRow()->isChecked()) << "the camera row is a switch: a second tap turns it off";
    EXPECT_EQ(screen->nameSource(), DevicenameVC::NameSource::Typed) << "back to the name chosen before";
    EXPECT_TRUE(screen->typedCheck()->isVisible());
    QTest::mouseClick(screen->cameraRow(), Qt::LeftButton);
    EXPECT_TRUE(screen->cameraRow()->isChecked());

    // A row tap clears the camera switch as well as moving the list check.
    test::tapRow(screen->deviceList(), 9);
    EXPECT_EQ(screen->deviceModel()->checkedRow(), 9);
    EXPECT_FALSE(screen->cameraRow()->isChecked());
    EXPECT_EQ(screen->deviceModel()->index(9, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked)
        << "screen readers hear the chosen row as checked";
    // Taps only change the screen; the store still holds the camera flag and row 3 it had before
    // opening.
    EXPECT_FALSE(store().getBool("setDeviceNameFromCamera")) << "nothing is written before save";
    EXPECT_EQ(store().getInt("setSelectedIndex"), 3);
}

TEST_F(DevicenameTest, FocusPassingThroughTheNameFieldChangesNothingAKeystrokeStartsTyping) {
    store().setBool("getTblViewBool", true);
    store().setInt("setSelectedIndex", 3);
    DevicenameVC* screen = open();
    // Zero on the manual clock runs queued work, so the opening's own focus handling is over
    // before the loop moves focus.
    app.advance(0);
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::OtherFocusReason}) {
        // Focus goes to the camera row first so that each reason produces a fresh focus-in on the
        // name field.
        screen->cameraRow()->setFocus(Qt::TabFocusReason);
        screen->nameField()->setFocus(reason);
        ASSERT_TRUE(screen->nameField()->hasFocus());
        EXPECT_EQ(screen->nameSource(), Source::List) << "focus alone is not editing (" << reason << ")";
        EXPECT_EQ(screen->deviceModel()->checkedRow(), 3);
    }
    QTest::keyClick(screen->nameField(), Qt::Key_X);
    EXPECT_EQ(screen->nameSource(), Source::Typed) << "a keystroke starts typing";

    // Escape on a screen the keyboard only passed through keeps the list name.
    app.window->pop(false);
    screen = open();
    app.advance(0);
    // Focus reaches the field by keyboard only; back then saves, and the list row 3 and list mode
    // must survive.
    screen->nameField()->setFocus(Qt::TabFocusReason);
    app.window->stack().goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_TRUE(store().getBool("getTblViewBool"));
    EXPECT_EQ(store().getInt("setSelectedIndex"), 3);
}

TEST_F(DevicenameTest, TheCameraRowIsASwitchThatShowsAndSaysItsState) {
    store().setBool("getTblViewBool", true);
    DevicenameVC* screen = open();
    // The camera row is checked through its accessibility interface, which is what a screen reader
    // uses.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(screen->cameraRow());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    // The off rendering is captured so the on state can be shown to differ in pixels.
    const QImage off = screen->cameraRow()->grab().toImage();
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(screen->nameSource(), Source::Camera) << "a screen reader's Toggle chooses as a tap does";
    EXPECT_TRUE(row->state().checked);
    EXPECT_NE(screen->cameraRow()->grab().toImage(), off) << "on looks different from off";
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Toggling off returns to the list source the screen opened with.
    EXPECT_EQ(screen->nameSource(), Source::List);
    EXPECT_FALSE(row->state().checked);
}

// Three stored states: a missing key shows a fixed default, a long name with parenthesised parts
// shows a shortened form, and a plain name shows unchanged.
TEST_F(DevicenameTest, TheNameFieldShowsTheStoredTypedNameByTheStampsRule) {
    struct Row {
        std::optional<std::string> stored;
        const char* shown;
    };
    for (const Row& row :
         {Row{std::nullopt, "IPHONE"}, Row{"iPad Pro (12.9-inch) (2nd generation)", "iPad Pro"},
          Row{"Pixel 8", "Pixel 8"}}) {
        if (row.stored)
            store().setString("setCustomDeviceName", *row.stored);
        else
            store().remove("setCustomDeviceName");
        store().setBool("getTblViewBool", true);
        DevicenameVC* screen = open();
        EXPECT_EQ(screen->nameField()->text(), row.shown);
        // Popping lets the next iteration open a fresh screen that reads the store again.
        app.window->pop(false);
    }
}

TEST_F(DevicenameTest, TheChosenRowIsScrolledToTheMiddle) {
    store().setBool("getTblViewBool", true);
    store().setInt("setSelectedIndex", 30);
    DevicenameVC* screen = open();
    // Lets the scroll to the chosen row take effect before its rectangle is measured.
    app.advance(0);
    const QRect row = screen->deviceList()->visualRect(screen->deviceModel()->index(30, 0));
    const int middle = screen->deviceList()->viewport()->height() / 2;
    // The row counts as centred when its centre lies within one row height of the viewport's
    // middle.
    EXPECT_LE(std::abs(row.center().y() - middle), row.height());
}

TEST_F(DevicenameTest, BackSavesAndTheSwitchIsStoredAtOnceEvenWhenSaveIsRefused) {
    store().setBool("getTblViewBool", false);
    DevicenameVC* screen = open();
    // The line switch writes getQuillmark immediately, without waiting for save.
    QTest::mouseClick(screen->lineSwitch(), Qt::LeftButton);
    EXPECT_TRUE(store().getBool("getQuillmark"));
    screen->nameField()->clear();
    // Going back runs save; with typed mode and an emptied field, save refuses and the editor
    // stays.
    app.window->stack().goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "DevicenameVC");
    EXPECT_EQ(app.window->messageBar().currentText(), "Please add device name");
    // The refused save does not undo the switch already stored.
    EXPECT_TRUE(store().getBool("getQuillmark"));
    screen->nameField()->setText("Rig A");
    // With a name typed, the same back saves it and pops to the home screen.
    app.window->stack().goBack();
    EXPECT_EQ(app.window->stack().topIdentifier(), "HomeVC");
    EXPECT_EQ(store().getString("setCustomDeviceName"), "Rig A");
}

TEST_F(DevicenameTest, PreviewSavesNothingAndRefusesWithBothLinesOff) {
    store().setBool("getShotBy", true);
    DevicenameVC* screen = open();
    test::tapRow(screen->deviceList(), 2);
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "PreviewVC");
    // Preview must not write row 2's name; the key may be absent or hold another value.
    EXPECT_FALSE(store().getString("setDeviceName").has_value() &&
                 *store().getString("setDeviceName") == "iPhone 13 mini")
        << "the name waits for save";
    app.window->pop(false);
    // One tap on the line switch before the second preview leaves both stamp lines off, so preview
    // is refused with the alert text below.
    QTest::mouseClick(screen->lineSwitch(), Qt::LeftButton);
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(app.window->stack().topIdentifier(), "DevicenameVC");
    EXPECT_EQ(
        app.window->messageBar().currentText(),
        "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add stamp.");
}

TEST_F(DevicenameTest, TheModelListHasFortyOneRowsTwoWithATrailingSpace) {
    const auto& names = DeviceNameListModel::names();
    EXPECT_EQ(names.size(), 41u);
    EXPECT_STREQ(names[1], "iPhone 13 Pro ");
    EXPECT_STREQ(names[5], "iPhone 12 Pro ");
    EXPECT_STREQ(names[29], "iPad Pro");
    EXPECT_STREQ(names[40], "iPad 2");
    int trailing = 0;
    for (const char* name : names)
        trailing += std::string(name).back() == ' ';
    EXPECT_EQ(trailing, 2);
}

TEST_F(DevicenameTest, OutletsAreNamedAndOpeningDoesNotStartTyping) {
    store().setBool("getTblViewBool", true);
    DevicenameVC* screen = open();
    app.advance(0);
    // Opening must not hand first focus to the name field, or the screen would start in typed
    // mode.
    EXPECT_EQ(screen->nameSource(), Source::List) << "the first control to take focus is not the name field";
    for (const char* name : {"swtchQuillmark", "txtField", "tblView", "btnTxtTag", "btnPreview", "btnSave",
                             "btnCameraName", "viewBlack", "tblViewTag", "txtFeildAddTag", "btnAdd"})
        EXPECT_NE(screen->findChild<QObject*>(name), nullptr) << name;
    for (QWidget* control :
         {static_cast<QWidget*>(screen->cameraRow()), static_cast<QWidget*>(screen->deviceList()),
          static_cast<QWidget*>(screen->nameField()), static_cast<QWidget*>(screen->lineSwitch())}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->objectName().toStdString();
    }
}

} // namespace
} // namespace qm
