// Settings that cannot be kept are said at start, not lost in silence.

#include "core/settings_store.h"
#include "screens/settings_not_kept_alert.h"
#include "support/app_fixture.h"
#include "ui/alert_overlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

// For each way of blocking the settings file, the store is opened, the warning shown, "Continue"
// is pressed and then, after a second warning, "Quit".
TEST(SettingsNotKept, AStoreThatKeepsNothingIsSaidAtStartWithQuitOrContinue) {
    struct Row {
        const char* name;
        void (*block)(const fs::path& file); // makes `file` impossible to open
    };
    // The first row writes a file where the `blocked` folder must go, so the folder cannot be
    // created; the second makes a folder at the file's own path.
    const Row rows[] = {
        {"a file where its folder belongs",
         [](const fs::path& file) { std::ofstream(file.parent_path()) << "not a folder"; }},
        {"a folder where the file belongs", [](const fs::path& file) { fs::create_directories(file); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture per row, so the alert and window title of one row never carry into the
        // next.
        test::AppFixture app;
        const fs::path file = app.home.path() / "blocked" / "settings.sqlite3";
        row.block(file);
        // The store still opens when its file cannot be opened; `notKeptReason` records why.
        const auto store = SettingsStore::openOrKeepNothing(file);
        ASSERT_TRUE(store->notKeptReason());

        int quits = 0;
        // `warnIfSettingsNotKept` returns true when it shows the alert; the callback counts how
        // often "Quit" runs.
        EXPECT_TRUE(warnIfSettingsNotKept(*store, *app.window, *app.window, [&] { ++quits; }));
        AlertOverlay& alerts = app.window->alerts();
        ASSERT_TRUE(alerts.isShowing());
        const Alert& alert = alerts.current();
        EXPECT_TRUE(alert.message.contains(QString::fromStdString(file.string()))) << "names the file";
        EXPECT_TRUE(alert.message.contains(QString::fromStdString(store->notKeptReason()->message)))
            << "and the reason: " << alert.message.toStdString();
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(alert.buttons[0].title, "Quit");
        EXPECT_EQ(alert.buttons[1].title, "Continue without saving");
        EXPECT_EQ(app.window->windowTitle(), QString::fromUtf8(kUnsavedWindowTitle))
            << "the window says its changes are not saved";

        // Button 1 is "Continue without saving": the alert closes and the unsaved title stays.
        alerts.press(1);
        EXPECT_EQ(quits, 0) << "continuing goes on";
        EXPECT_FALSE(alerts.isShowing());
        EXPECT_EQ(app.window->windowTitle(), QString::fromUtf8(kUnsavedWindowTitle));

        // Warning again on the same store shows the alert a second time, so "Quit" can be pressed
        // at index 0.
        ASSERT_TRUE(warnIfSettingsNotKept(*store, *app.window, *app.window, [&] { ++quits; }));
        alerts.press(0);
        EXPECT_EQ(quits, 1) << "\"Quit\" quits";
    }
}

// A folder that does not exist yet is created, so the store keeps its settings: no reason, no
// alert, and the title stays "Quillmark".
TEST(SettingsNotKept, AStoreOnDiskShowsNothing) {
    test::AppFixture app;
    const auto store = SettingsStore::openOrKeepNothing(app.home.path() / "other" / "settings.sqlite3");
    EXPECT_FALSE(store->notKeptReason());
    EXPECT_FALSE(warnIfSettingsNotKept(*store, *app.window, *app.window, [] {}));
    EXPECT_FALSE(app.window->alerts().isShowing());
    EXPECT_EQ(app.window->windowTitle(), "Quillmark");
}

} // namespace
} // namespace qm
