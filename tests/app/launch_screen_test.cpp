/*
 * Drives the launch screen AdsVC on a ManualMainQueue, so its one-second delay can be stepped
 * exactly, and checks which screen it pushes for each permission and connection case. Each case
 * builds a full AppWindow with the app and editor screens registered, so pushScreen can create the
 * target from its identifier. The test pushes AdsVC, calls viewDidLoad by hand, then advances the
 * queue 999 ms and then 1 ms. The second half runs the built app binary and checks that malformed
 * push messages, given inline or in a file, are refused with exit code 2 before any window opens.
 */
#include "editors/editor_screens.h"
#include "screens/ads_vc.h"
#include "screens/app_permission_view_controller.h"
#include "screens/app_screens.h"
#include "screens/home_vc.h"

#include "platform/app_config.h"
#include "platform/manual_main_queue.h"
#include "support/console_capture.h"
#include "support/fake_permissions.h"
#include "support/fake_url_opener.h"
#include "support/temp_home.h"
#include "ui/activity_indicator.h"
#include "ui/app_window.h"
#include "ui/navigation_stack.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qm {
namespace {

// One row of the table: the permission states handed to FakePermissions, whether the network is
// reported up, the identifier of the screen expected after the delay, and that screen's title,
// which is checked only for the permission screen.
struct LaunchCase {
    const char* name;
    CaptureAuthorization camera;
    RecordPermission microphone;
    PhotoAuthorization photos;
    bool connected;
    const char* target;
    const char* targetTitle;
};

class LaunchScreenTest : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchScreenTest, ShowsTheVersionAndMovesOnAfterOneSecond) {
    const LaunchCase& row = GetParam();
    test::TempHome home;
    test::ConsoleCapture console;
    ManualMainQueue queue;
    test::FakePermissions permissions;
    permissions.cameraState = row.camera;
    permissions.microphoneState = row.microphone;
    permissions.photoState = row.photos;
    ScreenRegistry registry;
    AppWindow window(registry, queue);
    test::FakeUrlOpener urls;
    // AppServices is filled by position: the settings store, the queue, the fake URL opener, the
    // configuration, the fake permissions and a check that always returns true, with the last two
    // fields null and empty.
    AppServices app{&home.store(),       &queue,  &urls, &AppConfig::current(), &permissions,
                    [] { return true; }, nullptr, {}};
    registerAppScreens(registry, app, window);
    registerEditorScreens(registry, app, window);
    NavigationStack& stack = window.stack();
    window.resize(390, 844);

    SplashServices services;
    services.store = &home.store();
    services.permissions = &permissions;
    services.queue = &queue;
    services.isConnected = [&row] { return row.connected; };
    services.version = "2.5.1";
    // The push asserts that the stack knows the identifier, so a target screen missing from the
    // registry fails inside the timed callback.
    services.pushScreen = [&stack](const std::string& identifier) {
        ASSERT_TRUE(stack.push(identifier, true));
    };
    // The stack takes ownership through the unique_ptr; `launch` is kept only as a non-owning
    // pointer for the checks below.
    auto* launch = new AdsVC(services);
    stack.push(std::unique_ptr<QWidget>(launch), "AdsVC", false);
    window.show();
    EXPECT_TRUE(launch->viewWhite()->isVisible()) << "the white cover is up until the flow runs";

    // The flow starts only with this call: afterwards the cover is gone, the version is shown and
    // the indicator is set up.
    launch->viewDidLoad();
    EXPECT_EQ(launch->versionLabel()->text(), "Version 2.5.1");
    EXPECT_FALSE(launch->viewWhite()->isVisible());
    EXPECT_EQ(launch->activityIndicator()->scale(), 2.0);
    EXPECT_FALSE(launch->activityIndicator()->isAnimating());
    // The indicator is visible, though not animating, only when offline, and only then is "No
    // internet connection" printed, exactly once.
    EXPECT_EQ(launch->activityIndicator()->isVisible(), !row.connected);
    const auto lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No internet connection"), row.connected ? 0 : 1);

    // 999 ms is one short of the delay, so nothing has been pushed yet; the next 1 ms reaches 1000
    // and runs the push.
    queue.advance(999);
    EXPECT_EQ(stack.identifiers(), std::vector<std::string>{"AdsVC"});
    queue.advance(1);
    EXPECT_EQ(stack.identifiers(), (std::vector<std::string>{"AdsVC", row.target}));
    // HomeVC is checked by type only; the permission screen is also checked by its title label,
    // found by the object name navigationTitle.
    if (std::string(row.target) == "HomeVC") {
        EXPECT_NE(qobject_cast<HomeVC*>(stack.top()), nullptr);
    } else {
        auto* screen = qobject_cast<AppPermissionViewController*>(stack.top());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("navigationTitle"))->text(), row.targetTitle);
    }
}

// Each row's name becomes its test name. Any single permission that is not fully granted (limited
// photos, denied camera, undetermined microphone) leads to the permission screen whatever the
// connection; full grants lead home both online and offline.
INSTANTIATE_TEST_SUITE_P(
    Permissions, LaunchScreenTest,
    testing::Values(
        LaunchCase{"AllGranted", CaptureAuthorization::Authorized, RecordPermission::Granted,
                   PhotoAuthorization::Authorized, true, "HomeVC", "Home"},
        LaunchCase{"AllGrantedOffline", CaptureAuthorization::Authorized, RecordPermission::Granted,
                   PhotoAuthorization::Authorized, false, "HomeVC", "Home"},
        LaunchCase{"PhotoLibraryLimited", CaptureAuthorization::Authorized, RecordPermission::Granted,
                   PhotoAuthorization::Limited, true, "AppPermissionViewController", "Permissions"},
        LaunchCase{"CameraDenied", CaptureAuthorization::Denied, RecordPermission::Granted,
                   PhotoAuthorization::Authorized, true, "AppPermissionViewController", "Permissions"},
        LaunchCase{"MicrophoneUndetermined", CaptureAuthorization::Authorized, RecordPermission::Undetermined,
                   PhotoAuthorization::Authorized, false, "AppPermissionViewController", "Permissions"}),
    [](const testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

/// quillmark-app next to the test programs (the programs and the tests share one output folder); empty when
/// it is not built.
QString appProgram() {
    // QUILLMARK_BIN_DIR, when set, replaces the test program's own folder as the place to look.
    const char* binDir = std::getenv("QUILLMARK_BIN_DIR");
    const QString app =
        (binDir ? QString::fromUtf8(binDir) : QCoreApplication::applicationDirPath()) + "/quillmark-app";
    return QFileInfo::exists(app) ? app : QString();
}

/// Runs the app with `arguments` and expects it to refuse them before the window opens: exit code 2 and
/// `message` on standard error.
void expectRefused(const QString& app, const QStringList& arguments, const char* message) {
    // Tags every failure below with the argument line, since each test calls this several times.
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QProcess process;
    process.start(app, arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 2 marks a refusal, as opposed to a crash.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains(message));
}

TEST(AppCommandLine, MalformedPushMessageIsRefusedBeforeTheWindowOpens) {
    const QString app = appProgram();
    if (app.isEmpty())
        GTEST_SKIP() << "quillmark-app is not built";
    test::TempHome home;
    // The first message is cut off mid-object, so parsing fails; the second parses but has a
    // number where the title must be a string.
    expectRefused(app, {"--push", R"({"type":"message","title":)"}, "not valid JSON");
    expectRefused(app, {"--push", R"({"type":"message","title":42})"}, "\"title\" is not a string");
}

TEST(AppCommandLine, APushMessageFileIsReadWithTheSameRules) {
    const QString app = appProgram();
    if (app.isEmpty())
        GTEST_SKIP() << "quillmark-app is not built";
    test::TempHome home;
    const QString malformed = QString::fromStdString((home.path() / "bad.json").string());
    const QString large = QString::fromStdString((home.path() / "large.json").string());
    // One file with a numeric title, and one of 70 × 1024 = 71680 bytes of spaces, which is over
    // the 64 KiB (65536 bytes) limit, so it is refused for its size alone whatever it holds.
    for (const auto& [path, bytes] : {std::pair{malformed, QByteArray(R"({"type":"link","title":5})")},
                                      std::pair{large, QByteArray(70 * 1024, ' ')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    expectRefused(app, {"--push-file", malformed}, "\"title\" is not a string");
    expectRefused(app, {"--push-file", large}, "larger than 64 KiB");
    // A path that was never written is refused as well, and the message names the option.
    expectRefused(app, {"--push-file", QString::fromStdString((home.path() / "missing.json").string())},
                  "--push-file");
}

} // namespace
} // namespace qm
