#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace qm {

/// A photo open for reading at offsets, with its size when it was opened; closed when it goes.
class PhotoFile {
public:
    /// Opens `path` and takes its size. Errors: Io (cannot be opened or its size taken), with the path.
    static Result<PhotoFile> open(const std::filesystem::path& path);
    PhotoFile(PhotoFile&& other) noexcept;
    PhotoFile& operator=(PhotoFile&&) = delete;
    ~PhotoFile();

    /// The size the file had when it was opened.
    std::uint64_t size() const { return size_; }

    /// Reads `length` bytes at `offset`, or fewer at the file's end. Errors: Io, without the path.
    Result<std::vector<std::uint8_t>> readAt(std::uint64_t offset, std::size_t length) const;

private:
    PhotoFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace qm
