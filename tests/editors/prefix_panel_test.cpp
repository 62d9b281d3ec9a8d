// The prefix ("tag") list both name editors share: choosing, adding, deleting, with what each leaves in
// the store, run against the device name editor and the credit name editor alike.

#include "editors/capture_by_vc.h"
#include "editors/devicename_vc.h"
#include "editors/editor_test_support.h"
#include "editors/prefix_panel.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "ui/alert_overlay.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qm {
namespace {

// One row per name editor: the screen to open, its store keys for the list and the chosen index,
// and the list expected while the list key is absent.
struct Editor {
    const char* identifier;
    const char* listKey;
    const char* indexKey;
    std::vector<std::string> builtIn;
};

// Both built-in lists have six entries, indices 0 to 5; the cases refer to entries by these
// indices.
const Editor kEditors[] = {
    {"DevicenameVC",
     "setQuillmarkArr",
     "setQuillmarkIndex",
     {"None", "Quillmark", "Shot With", "Captured On", "Selfie On", "Taken With"}},
    {"CaptureByVC",
     "setShotBYArr",
     "setShotByIndex",
     {"None", "By", "Shot By", "Captured By", "Selfie By", "Taken By"}},
};

// Opens the editor directly, without HomeVC below it.
NameEditor* open(test::AppFixture& app, const Editor& editor) {
    return app.open<NameEditor>(editor.identifier);
}

// btnAddCustum switches the panel to its add field; the text is set directly, without key events,
// before the add button is pressed.
void typeAndAdd(PrefixPanel& panel, const QString& text) {
    QTest::mouseClick(panel.findChild<QPushButton*>("btnAddCustum"), Qt::LeftButton);
    panel.addField()->setText(text);
    QTest::mouseClick(panel.addButton(), Qt::LeftButton);
}

/// An assistive technology's "Toggle" action on row `row` of `list`.
void toggleRow(QListView* list, int row) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->tableInterface(), nullptr);
    QAccessibleInterface* cell = view->tableInterface()->cellAt(row, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->actionInterface(), nullptr);
    ASSERT_TRUE(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

/// One user story on the prefix panel and what it leaves.
struct PrefixCase {
    const char* name;
    std::optional<int> storedIndex; ///< nothing: the key is absent
    /// The steps, given the open panel, the app and the editor's built-in list.
    std::function<void(PrefixPanel&, test::AppFixture&, const std::vector<std::string>&)> steps;
    /// The stored list afterwards, from the built-in one; nothing: the list key is still absent.
    std::function<std::optional<std::vector<std::string>>(std::vector<std::string>)> list;
    int index;           ///< the stored index afterwards
    const char* message; ///< the message bar's text ("" for none; "%1" stands for built-in entry 2)
    bool panelOpen;      ///< a panel is still up
};

class PrefixPanelTest : public testing::TestWithParam<PrefixCase> {};

// For cases where the list key must stay absent, meaning the list was never written.
std::optional<std::vector<std::string>> untouched(std::vector<std::string>) {
    return std::nullopt;
}

// Each editor gets its own fresh fixture and console capture. The index key is removed first, so
// an empty storedIndex really means absent. The panel must open in its list state when the prefix
// row is tapped.
TEST_P(PrefixPanelTest, BothEditorsKeepTheListRules) {
    const PrefixCase& c = GetParam();
    for (const Editor& editor : kEditors) {
        SCOPED_TRACE(editor.identifier);
        test::AppFixture app;
        test::ConsoleCapture console;
        SettingsStore& store = app.home.store();
        store.remove(editor.indexKey);
        if (c.storedIndex)
            store.setInt(editor.indexKey, *c.storedIndex);
        NameEditor* screen = open(app, editor);
        ASSERT_NE(screen, nullptr);
        QTest::mouseClick(screen->prefixRow(), Qt::LeftButton);
        ASSERT_EQ(screen->prefixPanel()->state(), PrefixPanel::State::List);
        c.steps(*screen->prefixPanel(), app, editor.builtIn);

        EXPECT_EQ(store.getStringList(editor.listKey), c.list(editor.builtIn));
        EXPECT_EQ(store.getInt(editor.indexKey), c.index);
        EXPECT_EQ(app.window->messageBar().currentText(),
                  QString::fromUtf8(c.message).replace("%1", QString::fromStdString(editor.builtIn[2])));
        EXPECT_EQ(screen->prefixPanel()->state() != PrefixPanel::State::None, c.panelOpen);
        // The row text is looked up in the stored list if one was written, else in the built-in
        // list; at() fails the test on an out-of-range index.
        const auto shown = c.list(editor.builtIn).value_or(editor.builtIn);
        EXPECT_EQ(screen->prefixRow()->valueText().toStdString(), shown.at(static_cast<std::size_t>(c.index)))
            << "the prefix row shows the chosen entry";
        EXPECT_EQ(screen->prefixes().selectedIndex(), c.index);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixPanelTest,
    testing::Values(
        PrefixCase{"ChoosingARowStoresItAtOnce", 1,
                   [](PrefixPanel& p, test::AppFixture&, const auto&) { test::tapRow(p.listView(), 4); },
                   untouched, 4, "", false},
        PrefixCase{"AScreenReadersToggleChoosesAsATapDoes", 1,
                   [](PrefixPanel& p, test::AppFixture&, const auto&) { toggleRow(p.listView(), 3); },
                   untouched, 3, "", false},
        PrefixCase{"AddingTrimsAndChoosesTheNewLastEntry", 2,
                   [](PrefixPanel& p, test::AppFixture&, const auto&) { typeAndAdd(p, " \t Shot On \n"); },
                   [](std::vector<std::string> l) {
                       l.push_back("Shot On");
                       return std::optional(l);
                   },
                   6, "", false},
        PrefixCase{"AddingNothingIsRefused", 2,
                   [](PrefixPanel& p, test::AppFixture&, const auto&) { typeAndAdd(p, "  \n "); }, untouched,
                   2, "Please add tag name", true},
        PrefixCase{"AnEntryWithBlanksAroundIsAlreadyThere", 1,
                   [](PrefixPanel& p, test::AppFixture&, const auto& builtIn) {
                       typeAndAdd(p, QStringLiteral("  %1 ").arg(QString::fromStdString(builtIn[2])));
                   },
                   untouched, 1, "%1 tag is already added", true},
        PrefixCase{"TheComparisonIsCaseSensitive", 1,
                   [](PrefixPanel& p, test::AppFixture&, const auto& builtIn) {
                       typeAndAdd(p, QString::fromStdString(builtIn[1]).toLower());
                   },
                   [](std::vector<std::string> l) {
                       l.push_back(QString::fromStdString(l[1]).toLower().toStdString());
                       return std::optional(l);
                   },
                   6, "", false},
        PrefixCase{"DeletingTheChosenEntryChoosesTheFirst", 3,
                   [](PrefixPanel& p, test::AppFixture& app, const auto&) {
                       test::longPress(app, p.listView(), 3);
                       app.window->alerts().press(0);
                   },
                   [](std::vector<std::string> l) {
                       l.erase(l.begin() + 3);
                       return std::optional(l);
                   },
                   0, "", false},
        PrefixCase{"DeletingAnEntryAboveKeepsTheChosenOneAtItsNewPlace", 4,
                   [](PrefixPanel& p, test::AppFixture& app, const auto&) {
                       test::longPress(app, p.listView(), 2);
                       app.window->alerts().press(0);
                   },
                   [](std::vector<std::string> l) {
                       l.erase(l.begin() + 2);
                       return std::optional(l);
                   },
                   3, "", false},
        PrefixCase{"DeletingAnEntryBelowKeepsTheChoice", 1,
                   [](PrefixPanel& p, test::AppFixture& app, const auto&) {
                       p.listView()->setFocus();
                       p.listView()->setCurrentIndex(p.listView()->model()->index(5, 0));
                       QTest::keyClick(p.listView(), Qt::Key_Delete);
                       app.window->alerts().press(0);
                   },
                   [](std::vector<std::string> l) {
                       l.pop_back();
                       return std::optional(l);
                   },
                   1, "", false},
        PrefixCase{"AnsweringNoDeletesNothing", 3,
                   [](PrefixPanel& p, test::AppFixture& app, const auto&) {
                       test::longPress(app, p.listView(), 3);
                       app.window->alerts().press(1);
                   },
                   untouched, 3, "", true},
        PrefixCase{"AShortPressIsATapNotADelete", 1,
                   [](PrefixPanel& p, test::AppFixture& app, const auto&) {
                       test::longPress(app, p.listView(), 3, 200);
                       EXPECT_FALSE(app.window->alerts().isShowing());
                   },
                   untouched, 3, "", false},
        PrefixCase{"TheFirstEntryCannotBeDeleted", 2,
                   [](PrefixPanel& p, test::AppFixture& app, const auto&) {
                       test::longPress(app, p.listView(), 0);
                       EXPECT_FALSE(app.window->alerts().isShowing());
                   },
                   untouched, 2, "", true},
        PrefixCase{"TappingTheDimmingLayerCloses", 2,
                   [](PrefixPanel& p, test::AppFixture&, const auto&) {
                       QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(4, 4));
                   },
                   untouched, 2, "", false}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// The message and the add field both show the trimmed text, and nothing is written under the list
// key.
TEST(PrefixPanel, TheDuplicateMessageNamesTheTrimmedText) {
    test::AppFixture app;
    auto* screen = app.open<NameEditor>("CaptureByVC");
    QTest::mouseClick(screen->prefixRow(), Qt::LeftButton);
    typeAndAdd(*screen->prefixPanel(), "  By  ");
    EXPECT_EQ(app.window->messageBar().currentText(), "By tag is already added");
    EXPECT_EQ(screen->prefixPanel()->addField()->text(), "By") << "the trimmed text is written back";
    EXPECT_FALSE(app.home.store().getStringList("setShotBYArr"));
}

TEST(PrefixPanel, TheDeleteQuestionNamesTheEntryAndTheAnswersAreLogged) {
    test::AppFixture app;
    test::ConsoleCapture console;
    auto* screen = app.open<NameEditor>("DevicenameVC");
    QTest::mouseClick(screen->prefixRow(), Qt::LeftButton);
    test::longPress(app, screen->prefixPanel()->listView(), 2);
    ASSERT_TRUE(app.window->alerts().isShowing());
    const Alert& alert = app.window->alerts().current();
    // The title puts the entry's text between "tag" and a spaced question mark.
    EXPECT_EQ(alert.title, "Do you want to delete tag Shot With ?");
    EXPECT_TRUE(alert.message.isEmpty());
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, "YES");
    EXPECT_EQ(alert.buttons[1].title, "NO");
    EXPECT_EQ(alert.buttons[1].style, AlertButton::Style::Cancel);
    app.window->alerts().press(1);
    // Each answer logs its own console line: cancel for "NO" and default for "YES".
    EXPECT_EQ(console.lines().back(), "Click of cancel button");
    test::longPress(app, screen->prefixPanel()->listView(), 2);
    app.window->alerts().press(0);
    EXPECT_EQ(console.lines().back(), "Click of default button");
}

// The list opens on the stored index with keyboard focus, and only that row is drawn in the red
// checked below. While the panel is up, the editor's switch is disabled.
TEST(PrefixPanel, TheChosenRowIsRedAndTheListOpensOnIt) {
    test::AppFixture app;
    test::activate(app);
    app.home.store().setInt("setShotByIndex", 4);
    auto* screen = app.open<NameEditor>("CaptureByVC");
    QTest::mouseClick(screen->prefixRow(), Qt::LeftButton);
    QListView* list = screen->prefixPanel()->listView();
    EXPECT_EQ(list->currentIndex().row(), 4);
    EXPECT_TRUE(list->hasFocus()) << "the keyboard is on the list";
    EXPECT_EQ(list->model()->index(4, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0xE0, 0x2D, 0x3C));
    EXPECT_NE(list->model()->index(3, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0xE0, 0x2D, 0x3C));
    EXPECT_FALSE(screen->lineSwitch()->isEnabled()) << "the editor under the panel takes no input";
    QTest::keyClick(list, Qt::Key_Down);
    // Down then Return chooses row 5 and closes the panel, which enables the switch again.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(app.home.store().getInt("setShotByIndex"), 5) << "the keyboard chooses as a tap does";
    EXPECT_TRUE(screen->lineSwitch()->isEnabled());
}

// HomeVC is pushed below the editor; the first goBack only closes the panel and leaves the editor
// on top.
TEST(PrefixPanel, EscapeClosesAnOpenPanelBeforeItLeavesTheEditor) {
    test::AppFixture app;
    app.window->push("HomeVC", {}, false);
    auto* screen = app.open<NameEditor>("DevicenameVC");
    QTest::mouseClick(screen->prefixRow(), Qt::LeftButton);
    app.window->stack().goBack();
    EXPECT_EQ(screen->prefixPanel()->state(), PrefixPanel::State::None);
    EXPECT_EQ(app.window->stack().topIdentifier(), "DevicenameVC");
}

// With 60 entries and index 45, the list panel is at most 0.7 × 844 = 590.8, cut to 590 points
// high, and the list is scrolled so the chosen row's centre is in view.
TEST(PrefixPanel, ALongListScrollsInsideAPanelOfAtMostSevenTenthsOfTheScreen) {
    test::AppFixture app;
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back("Prefix " + std::to_string(i));
    app.home.store().setStringList("setQuillmarkArr", many);
    app.home.store().setInt("setQuillmarkIndex", 45);
    auto* screen = app.open<NameEditor>("DevicenameVC");
    QTest::mouseClick(screen->prefixRow(), Qt::LeftButton);
    PrefixPanel* panel = screen->prefixPanel();
    EXPECT_LE(panel->listPanel()->height(), static_cast<int>(0.7 * 844));
    const QRect chosen = panel->listView()->visualRect(panel->listView()->model()->index(45, 0));
    EXPECT_TRUE(panel->listView()->viewport()->rect().contains(chosen.center()))
        << "the chosen row is in view";
}

} // namespace
} // namespace qm
