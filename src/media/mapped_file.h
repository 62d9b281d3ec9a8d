#pragma once

#include "platform/error.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

/// Bytes of the source read between giving back its pages: the file is never held whole.
inline constexpr std::ptrdiff_t releaseStep = 1 << 20;

/// The file, mapped read-only.
class MappedFile {
public:
    static Result<MappedFile> open(const std::filesystem::path& path) {
        MappedFile file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(error),
                        path.string());
        }
        file.fd_ = fd;
        file.size_ = std::size_t(info.st_size);
        file.identity_ = {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        void* memory = file.size_ ? ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
        if (memory == MAP_FAILED)
            return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(errno),
                        path.string());
        ::madvise(memory, file.size_, MADV_SEQUENTIAL);
        file.data_ = file.released_ = static_cast<const std::uint8_t*>(memory);
        return file;
    }
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)), released_(other.released_), identity_(other.identity_) {}
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_)
            ::munmap(const_cast<std::uint8_t*>(data_), size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Open for copies the kernel makes without the bytes passing through this process.
    int descriptor() const { return fd_; }
    const std::uint8_t* begin() const { return data_; }
    const std::uint8_t* end() const { return data_ + size_; }
    // Device, inode, size and modification time: the same file with the same contents.
    using Identity = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    const Identity& identity() const { return identity_; }

    // Gives back the pages before `upTo` once it is a release step past the last point given back (or at
    // the end, or back before it when the file is read again); they stay in the page cache and fault in
    // again when read. A file read front to back then holds only a few of its pages at a time.
    void release(const std::uint8_t* upTo) const {
        if (upTo >= released_ && upTo - released_ < releaseStep && upTo != end())
            return;
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t edge = std::uintptr_t(upTo) / page * page;
        if (edge > std::uintptr_t(data_))
            ::madvise(const_cast<std::uint8_t*>(data_), edge - std::uintptr_t(data_), MADV_DONTNEED);
        released_ = upTo;
    }

private:
    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    mutable const std::uint8_t* released_ = nullptr;
    Identity identity_{};
};

} // namespace qm
