/*
 * Forks a child that enters a mount namespace of its own and marks every mount private, so that
 * nothing propagates to other processes. The child then mounts a tmpfs over dir and runs body,
 * while the parent waits and turns the way the child ended into a status.
 */
#include "support/private_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

int inChildWithPrivateMount(const std::filesystem::path& dir, unsigned long flags, const char* options,
                            const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", flags, options) != 0)
            _exit(kCannotMount);
        // _exit skips the atexit handlers and static destructors the child inherited from the test
        // process.
        _exit(body());
    }
    if (pid < 0)
        return kCannotMount;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace qm::test
