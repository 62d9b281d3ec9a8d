/*
 * Checks that the command-line tool and the app share one settings store without the tool using up
 * the app's first launch. launchApp gives LaunchSequence only the store, a screen width, a fixed
 * detected device name and the add-tile hook, then runs it once. The tests call it before, after
 * or between `quillmark settings set` runs on the same home, then read the store and the captured
 * console. The first launch must print the device name and count 1; a later launch counts 2 and
 * prints nothing.
 */
#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "stamp/custom_logo_store.h"
#include "support/cli_runner.h"
#include "support/console_capture.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

const std::string kDevice = "iPhone 13 Pro";
// The key that lists the custom logos, built from the store's prefix; the add tile is expected as
// its single entry, the prefix followed by "0".
const std::string kLogoKey(CustomLogoStore::kPrefix);

// The app's start as main() wires it, with the services that do not touch the store left out.
void launchApp(SettingsStore& store) {
    LaunchServices services;
    services.store = &store;
    services.screen.width = 390;
    // A fixed name, so the line the first launch prints and the stored setDeviceName can both be
    // matched exactly.
    services.detectedDeviceName = [] { return kDevice; };
    // Captures the store by reference, so the tile is written into the same store the sequence
    // reads and the test checks.
    services.ensureAddTile = [&store] { CustomLogoStore::ensureAddTile(store); };
    LaunchSequence(services).run();
}

// True only when a captured line equals `line` exactly; a line that merely contains it does not
// count.
bool printed(const test::ConsoleCapture& console, const std::string& line) {
    const auto lines = console.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Checks both the key list and the decoded images, so after any number of launches exactly one
// logo, the add tile, is stored. Both images are converted to ARGB32 first, so a difference in
// stored pixel format alone does not fail the comparison.
void expectOnlyTheAddTile(const SettingsStore& store) {
    EXPECT_EQ(store.getStringList(kLogoKey), std::vector<std::string>{kLogoKey + "0"});
    const auto logos = CustomLogoStore::loadCustomLogos(store);
    ASSERT_EQ(logos.size(), 1u);
    EXPECT_EQ(logos[0].convertToFormat(QImage::Format_ARGB32),
              CustomLogoStore::addTileImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(FirstLaunchOrder, CommandLineFirstLeavesTheAppItsFirstLaunch) {
    test::TempHome home;
    const auto set = test::quillmark(home.dir(), {"settings", "set", "setShotByName", "Jane Doe"});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto colour = test::quillmark(home.dir(), {"settings", "set", "saveColor", "#FF0000"});
    ASSERT_EQ(colour.status, 0) << colour.err;
    // Before any app launch, the command line leaves setFirstTime true and LaunchCounter unset, so
    // the next launch is still treated as the first.
    EXPECT_TRUE(home.store().getBool("setFirstTime"));
    EXPECT_FALSE(home.store().getValue("LaunchCounter")) << "the command line counts no launch";

    test::ConsoleCapture console;
    launchApp(home.store());
    SettingsStore& store = home.store();
    EXPECT_TRUE(printed(console, kDevice)) << "the first launch prints the detected device";
    EXPECT_EQ(store.getInt("LaunchCounter"), 1);
    EXPECT_EQ(store.getInt("setSelectedIndex"), 0);
    EXPECT_EQ(store.getInt("setReviewCounter"), 0);
    EXPECT_FALSE(store.getBool("getNewUpdate"));
    EXPECT_EQ(store.getString("setDeviceName"), kDevice);
    EXPECT_EQ(store.getString("setShotByName"), "Jane Doe");
    EXPECT_EQ(store.loadColor("saveColor"), (Color{1, 0, 0, 1})) << "what the command line set is kept";
    EXPECT_EQ(store.loadColor("setlogoColor"), Color::black());
    expectOnlyTheAddTile(store);
}

TEST(FirstLaunchOrder, AppThenCommandLineThenAppIsTheSecondLaunch) {
    test::TempHome home;
    SettingsStore& store = home.store();
    launchApp(store);
    expectOnlyTheAddTile(store);

    const auto set = test::quillmark(home.dir(), {"settings", "set", "setShotByName", "Jane Doe"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The command line between the two launches leaves the counter at 1.
    EXPECT_EQ(store.getInt("LaunchCounter"), 1);

    test::ConsoleCapture console;
    launchApp(store);
    EXPECT_FALSE(printed(console, kDevice)) << "only the first launch prints the device";
    EXPECT_EQ(store.getInt("LaunchCounter"), 2);
    // On the second launch setSelectedIndex moves to 3, setReviewCounter to 1 and getNewUpdate
    // turns on; the first launch left them at 0, 0 and false.
    EXPECT_EQ(store.getInt("setSelectedIndex"), 3);
    EXPECT_EQ(store.getInt("setReviewCounter"), 1);
    EXPECT_TRUE(store.getBool("getNewUpdate"));
    EXPECT_EQ(store.getString("setShotByName"), "Jane Doe");
    expectOnlyTheAddTile(store);
}

} // namespace
} // namespace qm
