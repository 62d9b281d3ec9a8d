/*
 * Tests AtomicFile, which writes into a hidden temporary file in a folder and then publishes it
 * under a name from a FileNamer. Each test runs in a fresh QTemporaryDir. Publishing takes the
 * first free number and never replaces an existing file, and concurrent publishers get distinct
 * names. An abandoned or rejected file leaves nothing behind. create removes temporaries left by
 * dead writers but keeps any it cannot show to be stale.
 */
#include "media/atomic_file.h"
#include "support/photo_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Writes straight to the temporary file's descriptor and fails the test unless the whole text goes
// in with one call.
void writeText(const AtomicFile& file, const std::string& text) {
    ASSERT_EQ(::write(file.descriptor(), text.data(), text.size()), ssize_t(text.size()));
}

std::string readText(const fs::path& path) {
    const auto bytes = test::fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(AtomicFile, PublishesUnderTheFirstFreeNameAndNeverReplaces) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    test::writeBytes(root / "photo.jpg", {'o', 'l', 'd'});
    auto file = AtomicFile::create(root);
    ASSERT_TRUE(file) << file.error().describe();
    writeText(*file, "new");
    // numberedName gives the plain name for 1 and name_2 for 2, so with photo.jpg already taken
    // the new file lands as photo_2.jpg.
    const auto published = file->publish(numberedName("photo"), ".jpg");
    ASSERT_TRUE(published) << published.error().describe();
    EXPECT_EQ(*published, root / "photo_2.jpg");
    EXPECT_EQ(readText(root / "photo.jpg"), "old");
    EXPECT_EQ(readText(root / "photo_2.jpg"), "new");
    EXPECT_EQ(test::folderEntries(root), (std::vector<std::string>{"photo.jpg", "photo_2.jpg"}));
    // Masked to the permission bits, the published file must be rw-r--r--.
    EXPECT_EQ(fs::status(root / "photo_2.jpg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST(AtomicFile, ParallelPublishersGetDistinctNames) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    constexpr int writers = 8;
    std::vector<std::string> names(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            auto file = AtomicFile::create(root);
            ASSERT_TRUE(file);
            writeText(*file, std::to_string(i));
            // All eight threads ask for the same base name at once; distinct names and matching
            // contents show that no two publishes claimed one name or swapped files.
            const auto published = file->publish(numberedName("same"), ".png");
            ASSERT_TRUE(published);
            names[i] = published->filename().string();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), std::size_t(writers));
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(readText(root / names[i]), std::to_string(i));
    EXPECT_EQ(test::folderEntries(root).size(), std::size_t(writers)) << "a temporary file was left";
}

TEST(AtomicFile, AbandonedOrRejectedFilesLeaveNothing) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    {
        auto file = AtomicFile::create(root);
        ASSERT_TRUE(file);
        // While the unpublished file is alive, its temporary is the folder's only entry, and
        // leaving the scope must remove it.
        writeText(*file, "partial");
        EXPECT_EQ(test::folderEntries(root).size(), 1u);
    }
    EXPECT_TRUE(test::folderEntries(root).empty());
    auto file = AtomicFile::create(root);
    ASSERT_TRUE(file);
    // A name that climbs out of the folder is refused, and the folder is empty afterwards even
    // though file is still in scope, so the refusal also removes the temporary.
    const auto published = file->publish([](int) { return std::string("../escape"); }, ".jpg");
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().code, ErrorCode::InvalidArgument);
    EXPECT_TRUE(test::folderEntries(root).empty());
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.jpg"));
}

TEST(AtomicFile, TheNextWriterRemovesTheFileOfAWriterThatWasKilled) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // The child creates a file and kills itself with SIGKILL, so no destructor runs and its
    // temporary, named with the child's pid, stays behind.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        auto file = AtomicFile::create(root);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = test::folderEntries(root);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".quillmark-" + std::to_string(writer) + "-")) << left[0];

    // Creating the next file must delete the dead child's temporary, leaving only the new file's
    // own.
    auto file = AtomicFile::create(root);
    ASSERT_TRUE(file) << file.error().describe();
    EXPECT_EQ(test::folderEntries(root), std::vector<std::string>{file->temporaryPath().filename().string()});
}

// A process id no process has: a child that has exited and been reaped.
pid_t goneProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(AtomicFile, KeepsTemporaryFilesInUseAndFilesNotItsOwn) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string gone = std::to_string(goneProcess());
    // Only the dead01 file is stale: a regular .part file named with the pid of a process that is
    // gone, a six-character tag and no held lock. Each kept entry breaks one of those conditions,
    // and a folder with a stale-looking name is kept as well.
    const std::vector<std::string> kept{
        ".quillmark-" + gone + "-locked.part",                        // its writer's lock is still held
        ".quillmark-" + std::to_string(::getppid()) + "-living.part", // its writer is running
        ".quillmark-" + std::to_string(::getpid()) + "-mine01.part",  // this process's own
        ".quillmark-a1b2c3.part",                                     // no writer named
        ".quillmark-" + gone + "-toolongname.part",
        ".quillmark-" + gone + "-abcdef.jpg",
        "holiday.part",
    };
    for (const std::string& name : kept)
        test::writeBytes(root / name, {1});
    test::writeBytes(root / (".quillmark-" + gone + "-dead01.part"), {1});
    fs::create_directory(root / (".quillmark-" + gone + "-folder.part"));
    // The lock is taken through a separate descriptor and held until create has run, so create
    // meets a gone pid whose file is still locked.
    const int lockHolder = ::open((root / kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);

    auto file = AtomicFile::create(root);
    ::close(lockHolder);
    ASSERT_TRUE(file) << file.error().describe();
    std::vector<std::string> expected = kept;
    expected.push_back(".quillmark-" + gone + "-folder.part");
    expected.push_back(file->temporaryPath().filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folderEntries(root), expected);
}

TEST(AtomicFile, CreateFailsForAMissingFolderOrOneBelowAFile) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    test::writeBytes(root / "plain", {1});
    // A missing folder, a plain file and a path beneath a file all count as NotFound, and none may
    // create anything.
    for (const fs::path& folder : {root / "missing", root / "plain", root / "plain" / "below"}) {
        const auto file = AtomicFile::create(folder);
        ASSERT_FALSE(file) << folder;
        EXPECT_EQ(file.error().code, ErrorCode::NotFound);
    }
    EXPECT_EQ(test::folderEntries(root), std::vector<std::string>{"plain"});
}

TEST(AtomicFile, NumberedNamesStartPlain) {
    const FileNamer name = numberedName("Quillmark_20240501_101500");
    // Number 1 keeps the base unchanged; from 2 on, an underscore and the number are appended.
    EXPECT_EQ(name(1), "Quillmark_20240501_101500");
    EXPECT_EQ(name(2), "Quillmark_20240501_101500_2");
    EXPECT_EQ(name(10), "Quillmark_20240501_101500_10");
}

} // namespace
} // namespace qm
