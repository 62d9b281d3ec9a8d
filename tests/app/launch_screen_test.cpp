#include "editors/editor_screens.h"
#include "screens/ads_vc.h"
#include "screens/app_screens.h"
#include "screens/home_vc.h"
#include "ui/placeholder_screen.h"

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
    AppServices app{&home.store(), &queue, &urls, &AppConfig::current(), &permissions, [] { return true; }};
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
    services.pushScreen = [&stack](const std::string& identifier) {
        ASSERT_TRUE(stack.push(identifier, true));
    };
    auto* launch = new AdsVC(services);
    stack.push(std::unique_ptr<QWidget>(launch), "AdsVC", false);
    window.show();
    EXPECT_TRUE(launch->viewWhite()->isVisible()) << "the white cover is up until the flow runs";

    launch->viewDidLoad();
    EXPECT_EQ(launch->versionLabel()->text(), "Version 2.5.1");
    EXPECT_FALSE(launch->viewWhite()->isVisible());
    EXPECT_EQ(launch->activityIndicator()->scale(), 2.0);
    EXPECT_FALSE(launch->activityIndicator()->isAnimating());
    EXPECT_EQ(launch->activityIndicator()->isVisible(), !row.connected);
    const auto lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No internet connection"), row.connected ? 0 : 1);

    queue.advance(999);
    EXPECT_EQ(stack.identifiers(), std::vector<std::string>{"AdsVC"});
    queue.advance(1);
    EXPECT_EQ(stack.identifiers(), (std::vector<std::string>{"AdsVC", row.target}));
    if (std::string(row.target) == "HomeVC") {
        EXPECT_NE(qobject_cast<HomeVC*>(stack.top()), nullptr);
    } else {
        auto* screen = qobject_cast<PlaceholderScreen*>(stack.top());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->titleLabel()->text(), row.targetTitle);
    }
}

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

TEST(AppCommandLine, MalformedPushMessageIsRefusedBeforeTheWindowOpens) {
    // The programs and the test programs share one output folder.
    const char* binDir = std::getenv("QUILLMARK_BIN_DIR");
    const QString app =
        (binDir ? QString::fromUtf8(binDir) : QCoreApplication::applicationDirPath()) + "/quillmark-app";
    if (!QFileInfo::exists(app))
        GTEST_SKIP() << "quillmark-app is not built: " << app.toStdString() << " is missing";
    test::TempHome home;
    const std::pair<const char*, const char*> rows[] = {
        {R"({"type":"message","title":)", "not valid JSON"},
        {R"({"type":"message","title":42})", "\"title\" is not a string"},
    };
    for (const auto& [json, message] : rows) {
        QProcess process;
        process.start(app, {"--push", QString::fromUtf8(json)});
        ASSERT_TRUE(process.waitForFinished(10000)) << json;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2) << json;
        EXPECT_TRUE(process.readAllStandardError().contains(message)) << json;
    }
}

TEST(AppCommandLine, APushMessageFileIsReadWithTheSameRules) {
    const char* binDir = std::getenv("QUILLMARK_BIN_DIR");
    const QString app =
        (binDir ? QString::fromUtf8(binDir) : QCoreApplication::applicationDirPath()) + "/quillmark-app";
    if (!QFileInfo::exists(app))
        GTEST_SKIP() << "quillmark-app is not built: " << app.toStdString() << " is missing";
    test::TempHome home;
    const QString malformed = QString::fromStdString((home.path() / "bad.json").string());
    const QString large = QString::fromStdString((home.path() / "large.json").string());
    {
        QFile file(malformed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"type":"link","title":5})");
    }
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(70 * 1024, ' '));
    }
    const std::pair<QString, const char*> rows[] = {
        {malformed, "\"title\" is not a string"},
        {large, "larger than 64 KiB"},
        {QString::fromStdString((home.path() / "missing.json").string()), "--push-file"},
    };
    for (const auto& [file, message] : rows) {
        QProcess process;
        process.start(app, {"--push-file", file});
        ASSERT_TRUE(process.waitForFinished(10000)) << file.toStdString();
        EXPECT_EQ(process.exitCode(), 2) << file.toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains(message)) << file.toStdString();
    }
}

} // namespace
} // namespace qm
