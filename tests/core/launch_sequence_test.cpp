/*
 * Tests LaunchSequence, which writes first-launch settings into a SettingsStore, counts launches,
 * runs one-off repairs and starts platform services. Launcher bundles LaunchServices with fakes: a
 * fixed device name and screen width, a connectivity-monitor counter, and push and keyboard
 * recorders. Tests run it one or more times against the same temporary store and then read keys
 * back. The cases cover exact fresh-install values, agreement with the CLI's
 * ensureFirstLaunchState, saturating counters, font sizes derived from screen width, position-name
 * repair, repairs that run only once, refusing to launch on an unusable store, and the
 * push-received printout.
 */
#include "core/color_archive.h"
#include "core/launch_sequence.h"
#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "support/console_capture.h"
#include "support/settings_faults.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>

namespace qm {
namespace {

namespace fs = std::filesystem;

class RecordingPush : public PushClient {
public:
    // Keeps the app id and the received handler so tests can check the setup and call the handler
    // later. The opened handler is dropped, and permission is always granted at once.
    void initialize(const std::string& appId, Handler received, Handler opened) override {
        this->appId = appId;
        this->received = std::move(received);
    }
    void requestPermission(std::function<void(bool)> answer) override { answer(true); }
    std::string appId;
    Handler received;
};

class RecordingKeyboard : public KeyboardManager {
public:
    void setEnabled(bool value) override { enabled = value; }
    // Starts false, so a launch that never enables the keyboard is visible.
    bool enabled = false;
};

struct Launcher {
    // The default width of 390 matches the FirstLaunchContext the tests compare against.
    explicit Launcher(SettingsStore& store, double width = 390) {
        services.store = &store;
        services.screen.width = width;
        services.detectedDeviceName = [] { return std::string("iPhone 13 Pro"); };
        // The lambda captures this, so a Launcher must stay where it was built while its services
        // are used. push and keyboard are held by address for the same reason.
        services.startConnectivityMonitor = [this] { ++monitorStarts; };
        services.push = &push;
        services.keyboard = &keyboard;
        services.pushAppId = "push-id";
    }
    // Each call builds a fresh LaunchSequence over the same services, so nothing carries over
    // between runs except what is in the store.
    bool run() { return LaunchSequence(services).run(); }

    LaunchServices services;
    RecordingPush push;
    RecordingKeyboard keyboard;
    int monitorStarts = 0;
};

TEST(LaunchSequence, FreshInstallationEndsWithExactlyTheFirstLaunchValues) {
    test::TempHome home;
    SettingsStore& store = home.store();
    Launcher launcher(store);
    test::ConsoleCapture console;
    ASSERT_TRUE(launcher.run());

    const FirstLaunchContext context{390, "iPhone 13 Pro"};
    std::vector<std::string> declared;
    for (const SettingSpec& spec : settingsSchema()) {
        const std::string key(spec.key);
        declared.push_back(key);
        // Keys with the PermissionState rule are left out. Every other schema key must equal
        // firstLaunchValue for the same width and device name.
        if (spec.rule == FirstLaunchRule::PermissionState)
            continue;
        EXPECT_EQ(store.getValue(key), firstLaunchValue(spec, context)) << key;
    }
    // Nothing outside the schema is written.
    for (const std::string& key : store.keys())
        EXPECT_NE(std::find(declared.begin(), declared.end(), key), declared.end()) << key;

    // The edge cases called out for a fresh installation, read the way the stamp reads them.
    EXPECT_EQ(store.getInt("setReviewCounter"), 0);
    // 36 comes from width 390, as in the width table below: 390 × 30 = 11700, and 11700 ÷ 320 =
    // 36.56, truncated to 36.
    EXPECT_EQ(store.getInt("getDateFontSize"), 36);
    EXPECT_EQ(store.loadRecentColors(), std::vector<Color>(5, Color::white()));
    EXPECT_EQ(store.loadColor("saveColor"), Color::black());
    EXPECT_FALSE(store.getBool("getDateTimeStamp"));
    // The date stamp's preset index is "Bottom Right" (8), where its absent name places it.
    EXPECT_FALSE(store.getString("getDatePosition"));
    EXPECT_EQ(store.getInt("getDSlocationInt"), 8);
    // Side effects of a launch: one monitor start, the keyboard enabled, push set up with the
    // configured id, and the device name and the permission answer printed.
    EXPECT_EQ(launcher.monitorStarts, 1);
    EXPECT_TRUE(launcher.keyboard.enabled);
    EXPECT_EQ(launcher.push.appId, "push-id");
    const auto lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "iPhone 13 Pro"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "User accepted notifications: true"), lines.end());
}

TEST(LaunchSequence, CliFirstLaunchStateMatchesTheApp) {
    test::TempHome appHome;
    Launcher(appHome.store()).run();
    test::TempHome cliHome;
    // Given the same width and device name, every key except the launch counts must match the
    // app's store.
    ASSERT_TRUE(ensureFirstLaunchState(cliHome.store(), 390, "iPhone 13 Pro"));
    for (const SettingSpec& spec : settingsSchema()) {
        const std::string key(spec.key);
        // Only the app counts launches.
        if (spec.rule == FirstLaunchRule::LaunchCount)
            EXPECT_FALSE(cliHome.store().getValue(key)) << key;
        else
            EXPECT_EQ(cliHome.store().getValue(key), appHome.store().getValue(key)) << key;
    }
    // A store that was set up before is left alone.
    ASSERT_TRUE(cliHome.store().setInt("setStampSliderValue", 70));
    // A different device name would change the stored values if set-up ran again. The slider
    // keeping 70 shows that an already set-up store is left alone.
    ASSERT_TRUE(ensureFirstLaunchState(cliHome.store(), 390, "other"));
    EXPECT_EQ(cliHome.store().getInt("setStampSliderValue"), 70);
}

TEST(LaunchSequence, SecondLaunchRunsTheModelListRepairAndCounts) {
    test::TempHome home;
    SettingsStore& store = home.store();
    Launcher(store).run();
    // M is an old size name, and the second launch must turn it into XL.
    ASSERT_TRUE(store.setString("setStampSize", "M"));
    Launcher(store).run();
    EXPECT_EQ(store.getInt("setSelectedIndex"), 3);
    EXPECT_TRUE(store.getBool("getNewUpdate"));
    EXPECT_EQ(store.getInt("setReviewCounter"), 1);
    EXPECT_EQ(store.getInt("LaunchCounter"), 2);
    EXPECT_EQ(store.getString("setStampSize"), "XL");
    Launcher(store).run();
    // setSelectedIndex is 3 after both the second and the third launch, while the review counter
    // keeps counting.
    EXPECT_EQ(store.getInt("setSelectedIndex"), 3) << "the repair runs once";
    EXPECT_EQ(store.getInt("setReviewCounter"), 2);
}

TEST(LaunchSequence, CountersStopAtTheLimitInsteadOfWrapping) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    test::TempHome home;
    SettingsStore& store = home.store();
    Launcher(store).run();
    // Both counters sit at the int64 maximum, and the selected index sits one below it.
    ASSERT_TRUE(store.setInt("LaunchCounter", kMax));
    ASSERT_TRUE(store.setInt("setReviewCounter", kMax));
    ASSERT_TRUE(store.setInt("setSelectedIndex", kMax - 1));
    Launcher(store).run();
    EXPECT_EQ(store.getInt("LaunchCounter"), kMax);
    EXPECT_EQ(store.getInt("setReviewCounter"), kMax);
    // The maximum values stay put rather than wrapping, and kMax − 1 is raised to kMax.
    EXPECT_EQ(store.getInt("setSelectedIndex"), kMax);
    EXPECT_TRUE(store.getBool("getNewUpdate"));
}

TEST(LaunchSequence, DateFontSizeFollowsTheScreenWidth) {
    struct Row {
        double width;
        std::int64_t firstLaunch;
        std::int64_t repaired;
    };
    // 373.4 tells the orders apart: trunc(W) × 30 ÷ 320 = 34 where trunc(W × 30 ÷ 320) would be 35, and
    // trunc(W × 12.0) ÷ 320 = 14 where trunc(W) × 12 ÷ 320 would be 13.
    for (const Row row :
         {Row{320, 30, 12}, Row{375, 35, 14}, Row{390.7, 36, 14}, Row{414, 38, 15}, Row{373.4, 34, 14}}) {
        test::TempHome fresh;
        Launcher(fresh.store(), row.width).run();
        EXPECT_EQ(fresh.store().getInt("getDateFontSize"), row.firstLaunch) << row.width;

        // An older installation that never stored a size gets the date stamp switched on once, in black.
        test::TempHome old;
        // setFirstTime set and a launch count of 5, but no stored font size: the store looks like
        // an older installation, so the repair branch runs instead of the first-launch values.
        ASSERT_TRUE(old.store().setBool("setFirstTime", true));
        ASSERT_TRUE(old.store().setInt("LaunchCounter", 5));
        Launcher(old.store(), row.width).run();
        EXPECT_EQ(old.store().getInt("getDateFontSize"), row.repaired) << row.width;
        EXPECT_TRUE(old.store().getBool("getDateTimeStamp"));
        EXPECT_EQ(old.store().loadColor("getDSColor"), Color::black());
        EXPECT_EQ(old.store().getInt("setDSColorInt"), 2);
    }
}

TEST(LaunchSequence, OldPositionNamesAreRepairedWithNinePositionIndices) {
    struct Row {
        const char* stored;
        const char* expected;
        std::int64_t index;
    };
    // The four lower-camel names are renamed and given their grid index. Anything else, including
    // the differently cased TopLeft, keeps both its name and the planted index.
    const Row rows[] = {
        {"topLeft", "Top Left", 0},       {"topRight", "Top Right", 2}, {"bottomRight", "Bottom Right", 8},
        {"bottomLeft", "Bottom Left", 6}, {"Center", "Center", 77},     {"TopLeft", "TopLeft", 77},
    };
    for (const Row& row : rows) {
        test::TempHome home;
        SettingsStore& store = home.store();
        Launcher(store).run();
        ASSERT_TRUE(store.setString("position", row.stored));
        // The planted 77 shows whether the repair touched the index.
        ASSERT_TRUE(store.setInt("getPositionInt", 77));
        Launcher(store).run();
        EXPECT_EQ(store.getString("position"), row.expected) << row.stored;
        EXPECT_EQ(store.getInt("getPositionInt"), row.index) << row.stored;
    }
}

TEST(LaunchSequence, LaterLaunchRepairsRunOnceEach) {
    test::TempHome home;
    SettingsStore& store = home.store();
    Launcher(store).run();
    const Color red{1, 0, 0, 1};
    // Each change undoes one first-launch value so that the second launch has something to repair.
    store.storeColor(red, "saveColor");
    ASSERT_TRUE(store.setBool("getlogoColourBool", false));
    ASSERT_TRUE(store.remove("ColorsKey"));
    ASSERT_TRUE(store.setBool("getrecentColorsBool", false));
    ASSERT_TRUE(store.setInt("getrecentColorint", 3));
    ASSERT_TRUE(store.setInt("getSelectedImageIndex", 28));
    ASSERT_TRUE(store.setDouble("getTopLogoWidthRatio", 0.0));
    Launcher(store).run();
    // The logo colour is copied from saveColor and the flag is set again. The recent colours
    // become five whites, the recent index becomes 20, image index 28 becomes 0, and a zero width
    // ratio becomes 1.
    EXPECT_EQ(store.loadColor("setlogoColor"), red);
    EXPECT_TRUE(store.getBool("getlogoColourBool"));
    EXPECT_EQ(store.loadRecentColors(), std::vector<Color>(5, Color::white()));
    EXPECT_EQ(store.getInt("getrecentColorint"), 20);
    EXPECT_EQ(store.getInt("getSelectedImageIndex"), 0);
    EXPECT_EQ(store.getDouble("getTopLogoWidthRatio"), 1.0);

    // A third launch leaves what the user chose since: the repairs do not run again.
    const Color green{0, 1, 0, 1};
    store.storeColor(green, "setlogoColor");
    const std::vector<Color> recent = {red, green, red, green, red};
    store.storeRecentColors(recent);
    ASSERT_TRUE(store.setInt("getrecentColorint", 3));
    ASSERT_TRUE(store.setInt("getDSlocationInt", 7));
    Launcher(store).run();
    EXPECT_EQ(store.loadColor("setlogoColor"), green);
    EXPECT_EQ(store.loadRecentColors(), recent);
    EXPECT_EQ(store.getInt("getrecentColorint"), 3);
    EXPECT_EQ(store.getInt("getDSlocationInt"), 7);

    // A custom logo index may exceed the built-in count.
    ASSERT_TRUE(store.setBool("getCollviewBool", true));
    ASSERT_TRUE(store.setInt("getSelectedImageIndex", 31));
    Launcher(store).run();
    EXPECT_EQ(store.getInt("getSelectedImageIndex"), 31);
}

// An existing installation whose store cannot be used right now: the launch must not take it for a fresh one.
TEST(LaunchSequence, StoreThatCannotBeUsedStopsTheLaunchAndWritesNothing) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged pages" : "locked by another process");
        test::TempHome home;
        SettingsStore& store = home.store();
        // A short busy timeout makes the locked case fail quickly instead of waiting on the held
        // lock.
        store.setBusyTimeout(std::chrono::milliseconds(50));
        Launcher(store).run();
        // Two launches first, so the store is an existing installation with LaunchCounter at 2 and
        // setReviewCounter at 1.
        Launcher(store).run();
        ASSERT_TRUE(store.setString("setShotByName", "Jane"));
        ASSERT_TRUE(store.setInt("setStampSliderValue", 70));
        const fs::path file = home.path() / "settings.sqlite3";
        const fs::path journal = file.string() + "-wal";

        // Set only in the locked case, and released below before values are read back.
        std::optional<test::SettingsLock> lock;
        if (damaged)
            test::damageSettingsPages(file);
        else
            lock.emplace(file, false);
        ASSERT_TRUE(damaged || lock->held());
        test::ConsoleCapture console;
        Launcher launcher(store);
        EXPECT_FALSE(launcher.run());
        const auto lines = console.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("the launch stops and nothing was changed"), std::string::npos)
            << lines.back();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "iPhone 13 Pro"), lines.end())
            << "no first-launch step ran";
        // push.appId stays empty because the push client's initialize was never called.
        EXPECT_TRUE(launcher.push.appId.empty()) << "the platform services are not started";
        if (damaged) {
            // For damaged pages, the write-ahead journal next to the database must be empty, and
            // the store is not read back.
            EXPECT_EQ(fs::file_size(journal), 0u) << "nothing was written";
            continue;
        }
        // Once the lock is released, the counters and user values are unchanged: the failed launch
        // added nothing.
        lock.reset();
        EXPECT_EQ(store.getInt("LaunchCounter"), 2);
        EXPECT_EQ(store.getInt("setReviewCounter"), 1);
        EXPECT_EQ(store.getString("setShotByName"), "Jane");
        EXPECT_EQ(store.getInt("setStampSliderValue"), 70);
    }
}

TEST(LaunchSequence, PushReceivedHandlerPrintsTheMessage) {
    test::TempHome home;
    Launcher launcher(home.store());
    launcher.run();
    ASSERT_TRUE(launcher.push.received);
    test::ConsoleCapture console;
    // Empty first and second fields print as nil and None. Each message gives three lines in
    // order, and the last two fields are not printed.
    launcher.push.received(PushMessage{"", "", true, "update", "New"});
    launcher.push.received(PushMessage{"abc", "https://example.org", false, "", ""});
    const std::vector<std::string> expected = {
        "Received Notification: nil",      "launchURL = None",
        "content_available = true",        "Received Notification: abc",
        "launchURL = https://example.org", "content_available = false"};
    EXPECT_EQ(console.lines(), expected);
}

} // namespace
} // namespace qm
