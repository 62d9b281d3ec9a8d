// The real quillmark-app as a process: how it ends on SIGTERM and what it clears at start.

#include "support/temp_home.h"
#include "support/video_test_clip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

/// quillmark-app next to the test programs; empty when it is not built.
QString appProgram() {
    const char* binDir = std::getenv("QUILLMARK_BIN_DIR");
    const QString app =
        (binDir ? QString::fromUtf8(binDir) : QCoreApplication::applicationDirPath()) + "/quillmark-app";
    return QFileInfo::exists(app) ? app : QString();
}

/// Polls `condition` every 20 ms for up to `ms`.
bool pollUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

/// The names in `folder` (hidden ones too); empty when it does not exist.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

bool hasTemporaryFile(const fs::path& folder) {
    for (const std::string& name : namesIn(folder)) {
        if (name.starts_with(".quillmark-") && name.ends_with(".part"))
            return true;
    }
    return false;
}

/// Starts the app on `home` (offscreen, as the test program runs) with `arguments`, with no session bus to
/// find: the app runs on its own, as it does on a desktop without one.
void startApp(QProcess& process, const test::TempHome& home, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmark-test-bus");
    env.insert("QUILLMARK_HOME", QString::fromStdString(home.path().string()));
    env.remove("QUILLMARK_LIBRARY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(appProgram(), arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
}

/// Sends SIGTERM and expects the app to close as its window does: a normal exit with status 0.
void expectClosesOnTerm(QProcess& process) {
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000)) << "the app did not end after SIGTERM";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the app died of the signal";
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(AppProcess, SigtermStopsAVideoRunAndLeavesNothingInTheAlbum) {
    if (appProgram().isEmpty())
        GTEST_SKIP() << "quillmark-app is not built";
    test::TempHome home;
    home.store().setString("setShotByName", "Jane Doe");
    const fs::path clip = home.path() / "long.mp4";
    test::TestClipSpec spec;
    spec.size = {960, 540};
    spec.frames = 300;
    spec.frameRate = 30;
    ASSERT_TRUE(test::writeTestClip(clip, spec));
    const fs::path album = home.library() / "Quillmark";

    QProcess app;
    startApp(app, home, {QString::fromStdString(clip.string())});
    ASSERT_TRUE(pollUntil([&] { return hasTemporaryFile(album); }, 60000))
        << "the video run did not start writing";
    expectClosesOnTerm(app);
    EXPECT_EQ(namesIn(album), std::vector<std::string>{})
        << "neither a temporary file nor a half-stamped video stays in the album";
}

TEST(AppProcess, TheAlbumIsClearedAtStartOfTemporaryFilesWhoseWriterIsGone) {
    if (appProgram().isEmpty())
        GTEST_SKIP() << "quillmark-app is not built";
    test::TempHome home;
    const fs::path album = home.library() / "Quillmark";
    fs::create_directories(album);
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const fs::path abandoned = album / (".quillmark-" + std::to_string(gone) + "-a1B2c3.part");
    const fs::path inUse = album / (".quillmark-" + std::to_string(::getpid()) + "-d4E5f6.part");
    const fs::path photo = album / "photo.jpg";
    for (const fs::path& path : {abandoned, inUse, photo})
        std::ofstream(path) << "data";

    QProcess app;
    startApp(app, home, {});
    EXPECT_TRUE(pollUntil([&] { return !fs::exists(abandoned); }, 30000))
        << "the file of a writer that is gone stays";
    EXPECT_TRUE(fs::exists(inUse)) << "a live writer's file is kept";
    EXPECT_TRUE(fs::exists(photo)) << "nothing else is touched";
    expectClosesOnTerm(app);
}

} // namespace
} // namespace qm
