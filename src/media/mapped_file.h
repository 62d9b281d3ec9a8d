#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <tuple>

#include <sys/types.h>

namespace qm {

/// Bytes of the source read between giving back its pages: the file is never held whole.
inline constexpr std::ptrdiff_t releaseStep = 1 << 20;

/// The file, mapped read-only. Another program may shorten the file while it is read (a sync client, an
/// editor saving over it): a page past its new end then reads as zeros instead of raising SIGBUS, and
/// changed() says so; whoever reads the mapping asks before trusting what it read.
class MappedFile {
public:
    /// Maps the file at `path`, or the one open as `descriptor` (the file a decoder has read the header of,
    /// whatever is at `path` now) when that is given. Errors: Io (cannot be opened or mapped), Corrupt (the
    /// file is empty).
    static Result<MappedFile> open(const std::filesystem::path& path, int descriptor = -1);
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();

    // Open for copies the kernel makes without the bytes passing through this process.
    int descriptor() const { return fd_; }
    const std::uint8_t* begin() const { return data_; }
    const std::uint8_t* end() const { return data_ + size_; }
    // Device, inode, size and modification time: the same file with the same contents.
    using Identity = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    const Identity& identity() const { return identity_; }

    /// What happened to the file since it was opened, when its bytes can no longer be trusted: a page of
    /// the mapping lay past the file's end (it was shortened), or its size or modification time changed (it
    /// was written over). The error to report for the file at `path`; none while it is as it was.
    std::optional<Error> changed(const std::filesystem::path& path) const;

    // Gives back the pages before `upTo` once it is a release step past the last point given back (or at
    // the end, or back before it when the file is read again); they stay in the page cache and fault in
    // again when read. A file read front to back then holds only a few of its pages at a time.
    void release(const std::uint8_t* upTo) const;

private:
    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    mutable const std::uint8_t* released_ = nullptr;
    Identity identity_{};
    int guard_ = -1; // the slot of the fault handler's table that covers the mapping
};

} // namespace qm
