/*
 * Tests LinuxPermissions against real folders and device nodes. Library authorization must create
 * a missing folder chain and report Authorized without printing anything. A path blocked by a
 * regular file must be denied with one console line naming the path, and a folder without write
 * access must be denied. The read-only case depends on the effective user: other users get changed
 * mode bits, which are restored afterwards, while root gets a child process with a private
 * read-only mount. captureAllowed takes a list of device ids and refuses only when every listed
 * node is unusable.
 */
#include "platform/linux_permissions.h"

#include "support/console_capture.h"
#include "support/private_mount.h"

#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

namespace fs = std::filesystem;

// QTemporaryDir deletes its folder when destroyed, so each test keeps `dir` alive for as long as
// it uses the returned path.
fs::path tempPath(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

TEST(LinuxPermissions, MissingLibraryFolderIsCreatedAndAuthorized) {
    QTemporaryDir dir;
    // Neither level exists yet, so authorization has to create the whole chain before it can say
    // Authorized.
    const fs::path library = tempPath(dir) / "Pictures" / "Nested";
    test::ConsoleCapture console;
    EXPECT_EQ(LinuxPermissions::libraryAuthorization(library), PhotoAuthorization::Authorized);
    EXPECT_TRUE(fs::is_directory(library));
    EXPECT_TRUE(console.lines().empty());
}

TEST(LinuxPermissions, LibraryThatCannotBeAFolderIsDeniedWithTheReason) {
    QTemporaryDir dir;
    const fs::path file = tempPath(dir) / "not-a-folder";
    std::ofstream(file) << "x";
    // The first row is the regular file itself. The second lies below that file, so creating
    // directories fails at a parent that is not a folder. Both rows must be denied.
    const fs::path rows[] = {file, file / "Pictures"};
    for (const fs::path& library : rows) {
        SCOPED_TRACE(library.string());
        // A new capture for each row, so that each row's single message is counted on its own.
        test::ConsoleCapture console;
        EXPECT_EQ(LinuxPermissions::libraryAuthorization(library), PhotoAuthorization::Denied);
        ASSERT_EQ(console.lines().size(), 1u);
        // The one message must contain the rejected path. On failure the whole line is printed.
        EXPECT_NE(console.lines().front().find(library.string()), std::string::npos)
            << console.lines().front();
    }
}

// Root passes permission bits, so for root the library is made read-only by a read-only mount in a child
// process's own mount namespace; other users get a folder without write permission.
TEST(LinuxPermissions, ReadOnlyLibraryIsDenied) {
    QTemporaryDir dir;
    const fs::path library = tempPath(dir) / "Pictures";
    fs::create_directories(library);
    if (::geteuid() != 0) {
        // Read and execute only: the folder can be listed, but nothing can be created in it.
        fs::permissions(library, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(LinuxPermissions::libraryAuthorization(library), PhotoAuthorization::Denied);
        // Write permission comes back so that QTemporaryDir can remove the folder.
        fs::permissions(library, fs::perms::owner_all);
        return;
    }
    // The authorization crosses the process boundary as an int. kCannotMount is the separate
    // result that means the private read-only mount could not be made.
    const int result = test::inChildWithPrivateMount(library, MS_RDONLY, nullptr, [&] {
        return static_cast<int>(LinuxPermissions::libraryAuthorization(library));
    });
    if (result == test::kCannotMount)
        GTEST_SKIP()
            << "running as root without a private mount namespace and a read-only mount, a read-only "
               "library cannot be made";
    EXPECT_EQ(result, static_cast<int>(PhotoAuthorization::Denied));
}

TEST(LinuxPermissions, CaptureIsAllowedUnlessEveryDeviceNodeIsUnusable) {
    struct Row {
        std::vector<std::string> ids;
        bool allowed;
    };
    // The mixed row is allowed because one usable node is enough. An id that is not a device path,
    // like the sound-server source, is allowed as well.
    const Row rows[] = {
        {{}, true},                                 // no device: nothing forbids it
        {{"/dev/null"}, true},                      // a node this user can read and write
        {{"/dev/quillmark-no-such-camera"}, false}, // the only node cannot be opened
        {{"/dev/quillmark-no-such-camera", "/dev/null"}, true},
        {{"alsa_input.pci-0000_00_1f.3.analog-stereo"}, true}, // a sound-server source
    };
    // PrintToString names the ids of a failing row.
    for (const Row& row : rows)
        EXPECT_EQ(LinuxPermissions::captureAllowed(row.ids), row.allowed) << testing::PrintToString(row.ids);
}

} // namespace
} // namespace qm
