/*
 * Tests for CustomPhotoAlbum, which saves a picture through a caller-supplied writer into an album
 * folder under a photo library, or into the library itself when a file already holds the album's
 * name. Each test builds a library in a temporary home or folder and hands save or saveImage a
 * writer that publishes bytes through AtomicFile. It then checks the returned path, compares the
 * file with the payload, and lists the folder to confirm that no temporary or partial file
 * remains. saveImage, checkAuthorization and ensureAlbum report through the shared main queue, so
 * those tests install a ManualMainQueue with QueueScope and pump it until the callback has run.
 * Read-only and full-disk cases can run in a child process with a private mount, and they skip
 * when no mount can be made.
 */
#include "pipeline/custom_photo_album.h"
#include "platform/manual_main_queue.h"
#include "support/console_capture.h"
#include "support/private_mount.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes so the result compares byte for byte with a payload's toStdString; a file that
// cannot be opened yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Sorted so two listings compare equal whatever order the directory gives; a missing or unreadable
// folder yields an empty list, because the error is stored in the error code instead of thrown.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Byte i is (31 i + 7 seed) mod 256, so seed 1 starts 7, 38, 69; a saved file is checked against a
// fresh call with the same seed and size.
QByteArray payload(int seed, int size = 4096) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) & 0xff);
    return bytes;
}

// A writer like the stampers': the bytes go through AtomicFile into the destination.
CustomPhotoAlbum::Writer bytesWriter(QByteArray bytes, std::string extension = ".jpg") {
    // Bytes and extension are captured by value so the writer can run later on a worker thread; a
    // failed create or short write returns before publish, which alone gives the file
    // destination.name and the extension.
    return [bytes = std::move(bytes),
            extension = std::move(extension)](const SaveDestination& destination) -> Result<fs::path> {
        auto file = AtomicFile::create(destination.directory);
        if (!file)
            return std::unexpected(file.error());
        if (::write(file->descriptor(), bytes.constData(), bytes.size()) != bytes.size())
            return fail(ErrorCode::Io, "short write", destination.directory.string());
        return file->publish(destination.name, extension);
    };
}

// Accepts the fixed prefix, an 8-digit date, a 6-digit time, a sequence number of any length, and
// .jpg or .png.
const std::regex kSavedName(R"(Quillmark_\d{8}_\d{6}_\d+\.(jpg|png))");

// Makes a manual main queue the shared one for one test and pumps it while workers finish.
class QueueScope {
public:
    // Work posted to the main queue during the test waits in this queue until pumpUntil runs it.
    QueueScope() { MainQueue::setShared(&queue_); }
    ~QueueScope() {
        // Let workers that still post to this queue finish before it goes away.
        pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        MainQueue::setShared(nullptr);
    }
    // Each pass runs the pending tasks, checks done, then sleeps 1 ms, until done holds or the
    // limit passes; the final done() call gives a result that arrived in the last slice one more
    // chance. With an always-false done, as in the destructor, it pumps for the whole limit and
    // returns false.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            queue_.runPending();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

private:
    ManualMainQueue queue_;
};

// The album folder does not exist before the first save. Afterwards it holds only the published
// file, so AtomicFile's temporary is gone, and fetchAlbum and assetCollection both report the
// folder.
TEST(CustomPhotoAlbum, FirstSaveCreatesTheAlbumAndLeavesOneWholeFile) {
    test::TempHome home;
    CustomPhotoAlbum album(home.library());
    EXPECT_FALSE(album.fetchAlbum());
    const QByteArray bytes = payload(1, 200000);
    auto saved = album.save(bytesWriter(bytes));
    ASSERT_TRUE(saved) << saved.error().describe();
    EXPECT_EQ(saved->parent_path(), home.library() / "Quillmark");
    EXPECT_TRUE(std::regex_match(saved->filename().string(), kSavedName)) << *saved;
    EXPECT_EQ(filesIn(album.albumDir()), std::vector<fs::path>{*saved}) << "no temporary file is left";
    EXPECT_EQ(readFile(*saved), bytes.toStdString());
    EXPECT_EQ(album.fetchAlbum(), album.albumDir());
    EXPECT_EQ(album.assetCollection(), album.albumDir());
}

TEST(CustomPhotoAlbum, NameCarriesTheSaveTimeAndTheExtension) {
    test::TempHome home;
    CustomPhotoAlbum album(home.library());
    // The clock is read before and after the save, and every second in between becomes an allowed
    // name with sequence 1, so the test holds even if the second changes during the save.
    const std::time_t before = std::time(nullptr);
    auto saved = album.save(bytesWriter(payload(2), ".png"));
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(saved);
    std::set<std::string> allowed;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        std::strftime(text, sizeof text, "Quillmark_%Y%m%d_%H%M%S_1.png", &local);
        allowed.insert(text);
    }
    EXPECT_TRUE(allowed.count(saved->filename().string())) << *saved;
}

// Sequences 1 to 3 of this second and the next are occupied with distinct contents. Four saves
// must land on other names, leave every existing file's text unchanged, and bring the folder to 6
// + 4 files.
TEST(CustomPhotoAlbum, NeverOverwritesAnExistingFile) {
    test::TempHome home;
    CustomPhotoAlbum album(home.library());
    ASSERT_TRUE(album.createAlbum());
    // Occupy the first names of this second and the next, so the save must step past them.
    std::map<fs::path, std::string> existing;
    const std::time_t now = std::time(nullptr);
    // Covering now + 1 keeps the names in the way even if the second turns before the saves run.
    for (std::time_t t = now; t <= now + 1; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
        for (int n = 1; n <= 3; ++n) {
            const fs::path path =
                album.albumDir() / ("Quillmark_" + std::string(stamp) + "_" + std::to_string(n) + ".jpg");
            existing[path] = "keep " + path.filename().string();
            std::ofstream(path, std::ios::binary) << existing[path];
        }
    }
    std::set<fs::path> saved;
    for (int i = 0; i < 4; ++i) {
        auto result = album.save(bytesWriter(payload(10 + i)));
        ASSERT_TRUE(result) << result.error().describe();
        EXPECT_FALSE(existing.count(*result)) << *result;
        EXPECT_EQ(readFile(*result), payload(10 + i).toStdString());
        saved.insert(*result);
    }
    EXPECT_EQ(saved.size(), 4u);
    for (const auto& [path, content] : existing)
        EXPECT_EQ(readFile(path), content) << path;
    EXPECT_EQ(filesIn(album.albumDir()).size(), existing.size() + 4);
}

// 24 threads save into one album at once; all must succeed with distinct paths and intact
// contents, and the folder must hold exactly 24 files, so no name was shared and no temporary was
// left.
TEST(CustomPhotoAlbum, ConcurrentSavesGetDistinctWholeFiles) {
    test::TempHome home;
    CustomPhotoAlbum album(home.library());
    constexpr int kSaves = 24;
    // Each slot starts as an Internal error, so a thread that never stored its result shows up as
    // a failure.
    std::vector<Result<fs::path>> results(kSaves, fail(ErrorCode::Internal, "not run"));
    std::vector<std::thread> threads;
    for (int i = 0; i < kSaves; ++i)
        threads.emplace_back([&, i] { results[i] = album.save(bytesWriter(payload(i, 50000))); });
    for (auto& thread : threads)
        thread.join();
    std::set<fs::path> names;
    for (int i = 0; i < kSaves; ++i) {
        ASSERT_TRUE(results[i]) << results[i].error().describe();
        EXPECT_EQ(readFile(*results[i]), payload(i, 50000).toStdString());
        names.insert(*results[i]);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kSaves));
    EXPECT_EQ(filesIn(album.albumDir()).size(), static_cast<std::size_t>(kSaves));
}

// A regular file blocks the library in two ways, as its parent and as the library itself. Both
// must fail authorize and save with PermissionDenied and a non-empty message, and the root must
// still hold only that file.
TEST(CustomPhotoAlbum, LibraryThatCannotBeAFolderIsDenied) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    std::ofstream(root / "plain-file") << "not a folder";
    struct Row {
        const char* name;
        fs::path library;
    };
    const Row rows[] = {
        {"parent is a regular file", root / "plain-file" / "Pictures"},
        {"library is a regular file", root / "plain-file"},
    };
    for (const Row& row : rows) {
        CustomPhotoAlbum album(row.library);
        auto access = album.authorize();
        ASSERT_FALSE(access) << row.name;
        EXPECT_EQ(access.error().code, ErrorCode::PermissionDenied) << row.name;
        EXPECT_FALSE(access.error().message.empty()) << row.name;
        auto saved = album.save(bytesWriter(payload(3)));
        ASSERT_FALSE(saved) << row.name;
        EXPECT_EQ(saved.error().code, ErrorCode::PermissionDenied) << row.name;
    }
    EXPECT_EQ(filesIn(root).size(), 1u);
}

// A file in the album's place: the picture is saved into the library itself, the console says why and
// where, and the file stays as it was; the same for the asynchronous save.
TEST(CustomPhotoAlbum, WithoutAnAlbumTheLibraryItselfTakesThePicture) {
    test::TempHome home;
    // A regular file at the album's path makes creating the album impossible.
    std::ofstream(home.library() / "Quillmark") << "someone else's file";
    QueueScope queue;
    test::ConsoleCapture console;
    CustomPhotoAlbum album(home.library());
    EXPECT_FALSE(album.fetchAlbum());
    auto saved = album.save(bytesWriter(payload(8)));
    ASSERT_TRUE(saved) << saved.error().describe();
    EXPECT_EQ(saved->parent_path(), home.library());
    EXPECT_TRUE(std::regex_match(saved->filename().string(), kSavedName)) << *saved;
    EXPECT_EQ(readFile(*saved), payload(8).toStdString());
    EXPECT_EQ(readFile(home.library() / "Quillmark"), "someone else's file");
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "the album cannot be created: a file has its name (" +
                                      (home.library() / "Quillmark").string() +
                                      "); saving into the photo library itself: " + home.library().string());

    std::optional<Result<fs::path>> later;
    // The result of saveImage reaches the callback only when the pump runs the main queue.
    album.saveImage(bytesWriter(payload(9)), [&](Result<fs::path> result) { later = result; });
    ASSERT_TRUE(queue.pumpUntil([&] { return later.has_value(); }));
    ASSERT_TRUE(*later) << later->error().describe();
    EXPECT_EQ((*later)->parent_path(), home.library());
    // Three entries means the file keeps its name and nothing took the album's place.
    EXPECT_EQ(filesIn(home.library()).size(), 3u) << "the file in the album's place and the two pictures";
}

// A non-root user gets a read-only folder from chmod 0555; root is not stopped by those bits, so
// it needs a read-only private mount in a child process.
TEST(CustomPhotoAlbum, ReadOnlyLibraryIsDeniedAndGetsNoFile) {
    QTemporaryDir dir;
    const fs::path library = dir.path().toStdString();
    // Returns 0, or a code for the first broken expectation, because from the child only an exit
    // status comes back.
    auto check = [&]() -> int {
        CustomPhotoAlbum album(library);
        auto access = album.authorize();
        if (access || access.error().code != ErrorCode::PermissionDenied)
            return 10;
        if (album.save(bytesWriter(payload(4))))
            return 11;
        return filesIn(library).empty() ? 0 : 12;
    };
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(library.c_str(), 0555), 0);
        EXPECT_EQ(check(), 0) << "10 not denied, 11 saved anyway, 12 a file was left";
        // Write permission is restored so QTemporaryDir can remove the folder.
        chmod(library.c_str(), 0755);
        return;
    }
    const int result = test::inChildWithPrivateMount(library, MS_RDONLY, "size=64k", check);
    if (result == test::kCannotMount)
        GTEST_SKIP() << "running as root without mount namespaces: a read-only folder cannot be made here";
    EXPECT_EQ(result, 0) << "10 not denied, 11 saved anyway, 12 a file was left";
}

// A 128 KiB private tmpfs cannot hold the 1 MiB payload (1 << 20 bytes), so the write fails. The
// save must report Io, and the album folder must hold no file; a missing folder also lists as
// empty.
TEST(CustomPhotoAlbum, FullDiskReportsTheFailureAndLeavesNoFile) {
    QTemporaryDir dir;
    const fs::path library = dir.path().toStdString();
    const int result = test::inChildWithPrivateMount(library, 0, "size=128k", [&]() -> int {
        CustomPhotoAlbum album(library);
        auto saved = album.save(bytesWriter(payload(5, 1 << 20)));
        if (saved)
            return 10;
        if (saved.error().code != ErrorCode::Io)
            return 11;
        return filesIn(album.albumDir()).empty() ? 0 : 12;
    });
    if (result == test::kCannotMount)
        GTEST_SKIP() << "cannot mount a private tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(result, 0) << "10 saved on a full disk, 11 wrong error code, 12 a partial file was left";
}

// ensureAlbum leaves assetCollection empty until its work completes. A saveImage issued in that
// window must still write the picture, and afterwards the collection is the album folder.
TEST(CustomPhotoAlbum, SaveWhileTheAlbumIsBeingCreatedStillSavesThePicture) {
    test::TempHome home;
    QueueScope queue;
    CustomPhotoAlbum album(home.library());
    album.ensureAlbum();
    ASSERT_FALSE(album.assetCollection()) << "the album is still being created";
    std::optional<Result<fs::path>> result;
    album.saveImage(bytesWriter(payload(6)), [&](Result<fs::path> saved) { result = saved; });
    ASSERT_TRUE(queue.pumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().describe();
    EXPECT_EQ(readFile(**result), payload(6).toStdString());
    EXPECT_EQ(album.assetCollection(), album.albumDir());
}

// The pump waits for both the answer and the recorded album, so the test does not depend on which
// one arrives first.
TEST(CustomPhotoAlbum, CheckAuthorizationCreatesTheAlbumWhenAuthorised) {
    test::TempHome home;
    QueueScope queue;
    CustomPhotoAlbum album(home.library());
    std::optional<bool> answer;
    album.checkAuthorization([&](bool authorized) { answer = authorized; });
    ASSERT_TRUE(queue.pumpUntil([&] { return answer.has_value() && album.assetCollection().has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(fs::is_directory(album.albumDir()));
}

// With a file where the library's parent should be, authorization answers false and the save fails
// with PermissionDenied. The first console line gives the reason and names the Pictures folder.
TEST(CustomPhotoAlbum, SaveWithoutPermissionReportsFailureAndPrintsTheReason) {
    QTemporaryDir dir;
    const fs::path blocker = fs::path(dir.path().toStdString()) / "blocker";
    std::ofstream(blocker) << "a file where the library's parent should be";
    QueueScope queue;
    test::ConsoleCapture console;
    CustomPhotoAlbum album(blocker / "Pictures");
    std::optional<Result<fs::path>> result;
    std::optional<bool> authorized;
    // Both requests are issued before any pumping, so the save is queued while authorization is
    // still pending.
    album.checkAuthorization([&](bool answer) { authorized = answer; });
    album.saveImage(bytesWriter(payload(7)), [&](Result<fs::path> saved) { result = saved; });
    ASSERT_TRUE(queue.pumpUntil([&] { return result.has_value() && authorized.has_value(); }));
    EXPECT_FALSE(*authorized);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().code, ErrorCode::PermissionDenied);
    const auto lines = console.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("photo library access denied"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Pictures"), std::string::npos) << "the line names the folder: " << lines[0];
}

} // namespace
} // namespace qm
