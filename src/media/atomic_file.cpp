#include "media/atomic_file.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr int maxNameAttempts = 10'000;

Error errnoError(int error, const std::string& what, const fs::path& path) {
    ErrorCode code = ErrorCode::Io;
    if (error == ENOENT || error == ENOTDIR)
        code = ErrorCode::NotFound;
    else if (error == EACCES || error == EPERM || error == EROFS)
        code = ErrorCode::PermissionDenied;
    return Error{code, what + ": " + std::strerror(error), path.string()};
}

// renameat2(RENAME_NOREPLACE) moves the file in one step; file systems without it get link() + unlink(),
// which fails the same way (EEXIST) on a taken name.
int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

constexpr std::string_view temporaryPrefix = ".quillmark-";
constexpr std::string_view temporarySuffix = ".part";

// The writer's process id in a temporary file name ".quillmark-<pid>-XXXXXX.part", or 0 for any other name.
pid_t writerOf(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
        return 0;
    name.remove_prefix(temporaryPrefix.size());
    name.remove_suffix(temporarySuffix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    const std::string_view rest(end, std::size_t(name.data() + name.size() - end));
    if (error != std::errc() || pid <= 0 || rest.size() != 7 || rest[0] != '-')
        return 0;
    return pid;
}

// Removes the temporary files of writers that died before publishing or discarding them. A file is taken
// as abandoned only when its writer's process is gone and no one holds the lock every writer keeps on its
// file: a live writer (even in another pid namespace) or a recycled process id keeps it.
void removeAbandonedFiles(const fs::path& directory) {
    DIR* folder = ::opendir(directory.c_str());
    if (!folder)
        return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t writer = writerOf(entry->d_name);
        if (writer == 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Whether this process creates a file in the folder `info` describes for the first time. Leftovers are
// swept once per folder and process: reading a folder of many thousand files for every save would cost
// more than saving a small photo, and a writer that dies later leaves its file to the next run.
// A folder is known by its path and its inode, so that neither a folder made again under the same name nor a
// new folder that reuses a removed one's inode passes for one swept before.
bool firstVisit(const fs::path& directory, const struct stat& info) {
    static std::mutex mutex;
    static std::set<std::tuple<std::string, dev_t, ino_t>> visited;
    std::lock_guard lock(mutex);
    return visited.emplace(directory.string(), info.st_dev, info.st_ino).second;
}

} // namespace

void AtomicFile::removeAbandoned(const fs::path& directory) {
    removeAbandonedFiles(directory);
}

FileNamer numberedName(std::string stem) {
    return [stem = std::move(stem)](int attempt) {
        return attempt <= 1 ? stem : stem + "_" + std::to_string(attempt);
    };
}

AtomicFile::AtomicFile(int fd, fs::path directory, fs::path temporary)
    : fd_(fd), directory_(std::move(directory)), temporary_(std::move(temporary)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), directory_(std::move(other.directory_)),
      temporary_(std::exchange(other.temporary_, {})) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        directory_ = std::move(other.directory_);
        temporary_ = std::exchange(other.temporary_, {});
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

Result<AtomicFile> AtomicFile::create(const fs::path& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        return std::unexpected(errnoError(errno, "cannot open the destination folder", directory));
    if (!S_ISDIR(info.st_mode))
        return fail(ErrorCode::NotFound, "the destination is not a folder", directory.string());
    if (firstVisit(directory, info))
        removeAbandonedFiles(directory);
    std::string pattern = (directory / (std::string(temporaryPrefix) + std::to_string(::getpid()) +
                                        "-XXXXXX" + std::string(temporarySuffix)))
                              .string();
    const int fd = ::mkostemps(pattern.data(), int(temporarySuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            errnoError(errno, "cannot create a file in the destination folder", directory));
    // Held until the file is closed or this process dies: it tells a later run that the file is in use.
    ::flock(fd, LOCK_EX | LOCK_NB);
    ::fchmod(fd, 0644);
    return AtomicFile(fd, directory, fs::path(pattern));
}

Result<fs::path> AtomicFile::publish(const FileNamer& name, std::string_view extension) {
    if (fd_ < 0 || temporary_.empty())
        return fail(ErrorCode::InvalidArgument, "the file was already published or discarded");
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
        const int error = errno;
        discard();
        return std::unexpected(errnoError(error, "cannot write the file", directory_));
    }
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const std::string base = name(attempt);
        if (base.empty() || base.find('/') != std::string::npos || base == "." || base == "..") {
            discard();
            return fail(ErrorCode::InvalidArgument, "not a file name: \"" + base + "\"", directory_.string());
        }
        const fs::path target = directory_ / (base + std::string(extension));
        const int error = moveWithoutReplacing(temporary_, target);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            discard();
            return std::unexpected(errnoError(error, "cannot save the file", target));
        }
        temporary_.clear();
        // The new directory entry is durable only once the folder itself is flushed.
        const int dirFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return target;
    }
    discard();
    return fail(ErrorCode::Io, "no free file name in the destination folder", directory_.string());
}

} // namespace qm
