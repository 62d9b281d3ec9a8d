/*
 * Tests SplashFlow, which drives the splash screen: it sets the version text and activity on a
 * SplashScreen, reads camera, microphone and photo permissions, stores what they allow, and one
 * second later on the main queue pushes the next screen. SplashServices bundles the store,
 * permissions, queue, connectivity check, version string and a screen-push callback, and Fixture
 * fills it with doubles that record what happens. run must come first; the push happens only after
 * the ManualMainQueue has been advanced by 1000 ms.
 */
#include "core/settings_store.h"
#include "core/splash_flow.h"
#include "platform/manual_main_queue.h"
#include "support/console_capture.h"
#include "support/fake_permissions.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Records each call SplashFlow makes on the screen into fields that the tests check afterwards.
struct RecordingSplash : SplashScreen {
    void setVersionText(const std::string& text) override { version = text; }
    void hideWhiteCover() override { coverHidden = true; }
    void startActivity(double value) override { scale = value; }
    // The hide argument is kept so a test can check that it is true only when connected.
    void stopActivity(bool hide) override {
        stopped = true;
        hidden = hide;
    }
    std::string version;
    bool coverHidden = false, stopped = false, hidden = false;
    double scale = 0;
};

struct Fixture {
    test::TempHome home;
    ManualMainQueue queue;
    test::FakePermissions permissions;
    RecordingSplash screen;
    std::vector<std::string> pushed;
    // Read when SplashFlow calls isConnected, not when the services are built, so setting it
    // before run takes effect.
    bool connected = true;

    // The services point at this fixture's members, so the fixture must outlive each flow it
    // builds.
    SplashFlow flow() {
        SplashServices services;
        services.store = &home.store();
        services.permissions = &permissions;
        services.queue = &queue;
        services.isConnected = [this] { return connected; };
        services.version = "2.4.1";
        services.pushScreen = [this](const std::string& id) { pushed.push_back(id); };
        return SplashFlow(services);
    }
};

TEST(SplashFlow, ShowsTheVersionAndMovesOnAfterOneSecond) {
    for (bool connected : {true, false}) {
        Fixture f;
        f.connected = connected;
        test::ConsoleCapture console;
        SplashFlow flow = f.flow();
        // The screen is set up alike either way: "Version " plus the version, cover hidden,
        // activity at 2.0, then stopped; only the hide flag and one console line differ.
        flow.run(f.screen);
        EXPECT_EQ(f.screen.version, "Version 2.4.1");
        EXPECT_TRUE(f.screen.coverHidden);
        EXPECT_EQ(f.screen.scale, 2.0);
        EXPECT_TRUE(f.screen.stopped);
        EXPECT_EQ(f.screen.hidden, connected);
        const auto lines = console.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "No internet connection"), connected ? 0 : 1);

        // 999 ms is one short of the delay; the next millisecond pushes "HomeVC" whether connected
        // or not.
        f.queue.advance(999);
        EXPECT_TRUE(f.pushed.empty());
        f.queue.advance(1);
        EXPECT_EQ(f.pushed, std::vector<std::string>{"HomeVC"}) << "connected: " << connected;
    }
}

TEST(SplashFlow, PermissionStatesAreRecordedAndPrinted) {
    struct Row {
        CaptureAuthorization camera;
        RecordPermission microphone;
        PhotoAuthorization photos;
        std::vector<std::string> lines;
        std::optional<bool> cameraBool, microphoneBool, photoBool;
        const char* next;
    };
    using C = CaptureAuthorization;
    using M = RecordPermission;
    using P = PhotoAuthorization;
    // Only the row with all three fully granted goes to HomeVC, and limited photo access counts as
    // not granted. An undetermined camera or microphone leaves its key unset, while the photo key
    // is always stored, as false in every row but the first.
    const Row rows[] = {
        {C::Authorized,
         M::Granted,
         P::Authorized,
         {"Authorized, proceed", "authorized"},
         true,
         true,
         true,
         "HomeVC"},
        {C::Authorized,
         M::Granted,
         P::Limited,
         {"Authorized, proceed", "limited"},
         true,
         true,
         false,
         "AppPermissionViewController"},
        {C::Restricted,
         M::Denied,
         P::Restricted,
         {"Restricted, device owner must approve", "restricted"},
         false,
         false,
         false,
         "AppPermissionViewController"},
        {C::Denied,
         M::Granted,
         P::Denied,
         {"Denied, request permission from settings", "denied"},
         false,
         true,
         false,
         "AppPermissionViewController"},
        {C::NotDetermined,
         M::Undetermined,
         P::NotDetermined,
         {"notDetermined _111"},
         std::nullopt,
         std::nullopt,
         false,
         "AppPermissionViewController"},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.permissions.cameraState = row.camera;
        f.permissions.microphoneState = row.microphone;
        f.permissions.photoState = row.photos;
        test::ConsoleCapture console;
        SplashFlow flow = f.flow();
        flow.run(f.screen);
        // The delay must pass before the next screen is pushed.
        f.queue.advance(1000);
        EXPECT_EQ(console.lines(), row.lines) << row.next;
        SettingsStore& store = f.home.store();
        // Tells an unset key (nullopt) from one stored as false, using getValue to test presence.
        auto stored = [&](const char* key) -> std::optional<bool> {
            return store.getValue(key) ? std::optional<bool>(store.getBool(key)) : std::nullopt;
        };
        EXPECT_EQ(stored("setCameraPermissionBool"), row.cameraBool);
        EXPECT_EQ(stored("setMicrophonePermissionBool"), row.microphoneBool);
        EXPECT_EQ(stored("setPhotolibraryPermissionBool"), row.photoBool);
        EXPECT_EQ(f.pushed, std::vector<std::string>{row.next});
    }
}

TEST(SplashFlow, UndeterminedStatesKeepWhatWasStoredBefore) {
    Fixture f;
    // Undetermined camera and microphone states leave these earlier true values in place, and with
    // them the flow still reaches HomeVC.
    ASSERT_TRUE(f.home.store().setBool("setCameraPermissionBool", true));
    ASSERT_TRUE(f.home.store().setBool("setMicrophonePermissionBool", true));
    f.permissions.cameraState = CaptureAuthorization::NotDetermined;
    f.permissions.microphoneState = RecordPermission::Undetermined;
    SplashFlow flow = f.flow();
    flow.run(f.screen);
    f.queue.advance(1000);
    EXPECT_EQ(f.pushed, std::vector<std::string>{"HomeVC"});
}

} // namespace
} // namespace qm
