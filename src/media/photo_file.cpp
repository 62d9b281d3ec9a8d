/*
 * Opens a photo by path and reads byte ranges from it through its own descriptor, with the size
 * taken at open. readAt uses pread, so reads carry no shared file offset, and the descriptor is
 * closed when the object is destroyed or handed to a moved-to copy.
 */
#include "media/photo_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qm {

Result<PhotoFile> PhotoFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(ErrorCode::Io, std::string("cannot open the photo: ") + std::strerror(errno),
                    path.string());
    // The descriptor is owned from here, so the error return below closes it through the
    // destructor.
    PhotoFile file(fd, 0);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(errno),
                    path.string());
    file.size_ = std::uint64_t(status.st_size);
    return file;
}

PhotoFile::PhotoFile(PhotoFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

PhotoFile::~PhotoFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

Result<std::vector<std::uint8_t>> PhotoFile::readAt(std::uint64_t offset, std::size_t length) const {
    std::vector<std::uint8_t> bytes(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, length - got, off_t(offset + got));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(errno));
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace qm
