#include "media/jpeg_trailer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Reads a file through a window, for walking a JPEG's structure without loading the file.
class ByteReader {
public:
    explicit ByteReader(int fd) : fd_(fd) {}

    // The byte at `offset`, or −1 past the end or on a read error.
    int at(std::uint64_t offset) {
        if (offset < start_ || offset - start_ >= size_) {
            const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), off_t(offset));
            if (got <= 0) {
                size_ = 0;
                return -1;
            }
            start_ = offset;
            size_ = std::size_t(got);
        }
        return buffer_[offset - start_];
    }

    // The offset of the first 0xFF at or after `offset`; −1 when the file ends first or cannot be read.
    std::int64_t findFF(std::uint64_t offset) {
        for (;;) {
            if (at(offset) < 0)
                return -1;
            const std::uint8_t* from = buffer_.data() + (offset - start_);
            if (const auto* ff = static_cast<const std::uint8_t*>(
                    std::memchr(from, 0xFF, std::size_t(buffer_.data() + size_ - from))))
                return std::int64_t(start_ + std::uint64_t(ff - buffer_.data()));
            offset = start_ + size_;
        }
    }

private:
    int fd_;
    std::array<std::uint8_t, 1 << 16> buffer_{};
    std::uint64_t start_ = 0;
    std::size_t size_ = 0;
};

struct Layout {
    std::uint64_t end = 0;       // just past the primary image's end-of-image marker; 0 when not found
    std::int64_t mpfHeader = -1; // absolute offset of the MPF header
    std::uint64_t mpfEnd = 0;    // end of the segment holding it
};

bool isRestart(int marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// Follows the markers and segments of the JPEG on `fd` from its start-of-image to its end-of-image; with
// `imageEnd`, what follows the first scan's header is taken to end with the end-of-image marker just before
// it (the markers up to there, all but the scans' data, are still followed).
Layout scan(int fd, std::optional<std::uint64_t> imageEnd = std::nullopt) {
    ByteReader in(fd);
    Layout layout;
    if (in.at(0) != 0xFF || in.at(1) != 0xD8)
        return {};
    std::uint64_t at = 2;
    for (;;) {
        if (in.at(at) != 0xFF)
            return {};
        while (in.at(at + 1) == 0xFF)
            ++at;
        const int marker = in.at(at + 1);
        if (marker < 0)
            return {};
        if (marker == 0xD9) {
            layout.end = at + 2;
            return layout;
        }
        if (isRestart(marker) || marker == 0x01) {
            at += 2;
            continue;
        }
        const int high = in.at(at + 2), low = in.at(at + 3);
        if (high < 0 || low < 0 || (high << 8 | low) < 2)
            return {};
        const std::uint64_t next = at + 2 + std::uint64_t(high << 8 | low);
        if (marker == 0xE2 && layout.mpfHeader < 0 && next >= at + 16 && in.at(at + 4) == 'M' &&
            in.at(at + 5) == 'P' && in.at(at + 6) == 'F' && in.at(at + 7) == 0) {
            layout.mpfHeader = std::int64_t(at + 8);
            layout.mpfEnd = next;
        }
        at = next;
        if (marker != 0xDA)
            continue;
        if (imageEnd && *imageEnd >= at + 2 && in.at(*imageEnd - 2) == 0xFF && in.at(*imageEnd - 1) == 0xD9) {
            layout.end = *imageEnd;
            return layout;
        }
        // The entropy-coded data runs to the next marker that is not a stuffed zero or a restart marker.
        for (;;) {
            const std::int64_t ff = in.findFF(at);
            if (ff < 0)
                return {};
            at = std::uint64_t(ff);
            const int following = in.at(at + 1);
            if (following < 0)
                return {};
            if (following == 0 || isRestart(following))
                at += 2;
            else if (following == 0xFF)
                ++at;
            else
                break;
        }
    }
}

Error ioError(const std::string& what, const fs::path& path) {
    return {ErrorCode::Io, what + ": " + std::strerror(errno), path.string()};
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, data, size, off_t(at));
        if (put <= 0)
            return false;
        data += put;
        size -= std::size_t(put);
        at += std::uint64_t(put);
    }
    return true;
}

// The MPF header's TIFF structure, read and written in its own byte order.
class MpfHeader {
public:
    explicit MpfHeader(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), little_(bytes_.size() >= 2 && bytes_[0] == 'I') {}

    bool has(std::uint64_t at, std::uint64_t size) const { return at + size <= bytes_.size(); }
    std::uint32_t read(std::uint64_t at, int size) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint32_t(bytes_[at + std::uint64_t(little_ ? i : size - 1 - i)]) << (8 * i);
        return value;
    }
    void write32(std::uint64_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + std::uint64_t(little_ ? i : 3 - i)] = std::uint8_t(value >> (8 * i));
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Offset and count of the MP entries (16 bytes each), or {0, 0} when there are none.
    std::pair<std::uint64_t, std::uint64_t> entries() const {
        if (!has(0, 8))
            return {0, 0};
        const std::uint64_t ifd = read(4, 4);
        if (!has(ifd, 2))
            return {0, 0};
        const std::uint64_t count = read(ifd, 2);
        for (std::uint64_t i = 0; i < count && has(ifd + 2 + 12 * i, 12); ++i) {
            const std::uint64_t field = ifd + 2 + 12 * i;
            if (read(field, 2) != 0xB002)
                continue;
            const std::uint64_t bytes = read(field + 4, 4), offset = read(field + 8, 4);
            if (bytes < 16 || !has(offset, bytes))
                return {0, 0};
            return {offset, bytes / 16};
        }
        return {0, 0};
    }

private:
    std::vector<std::uint8_t> bytes_;
    bool little_;
};

} // namespace

Result<JpegTrailer> JpegTrailer::read(const fs::path& path, std::optional<std::uint64_t> imageEnd) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(ioError("cannot read the photo", path));
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    const Layout layout = statted ? scan(fd, imageEnd) : Layout{};
    ::close(fd);
    if (!statted)
        return std::unexpected(ioError("cannot read the photo", path));
    JpegTrailer trailer;
    if (layout.end == 0 || std::uint64_t(info.st_size) <= layout.end)
        return trailer;
    trailer.source_ = path;
    trailer.primaryEnd_ = layout.end;
    trailer.size_ = std::uint64_t(info.st_size) - layout.end;
    trailer.mpfHeader_ = layout.mpfHeader;
    return trailer;
}

Result<void> JpegTrailer::appendTo(int fd, const fs::path& outPath) const {
    if (empty())
        return {};
    // The stamped file is the primary image alone: it ends where the file does, and only its segments
    // are read to find its MPF header.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(ioError("cannot read the file", outPath));
    const Layout stamped = scan(fd, std::uint64_t(info.st_size));
    if (stamped.end == 0)
        return fail(ErrorCode::Corrupt, "the stamped picture has no end-of-image marker", outPath.string());

    const int in = ::open(source_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(ioError("cannot read the photo", source_));
    std::vector<std::uint8_t> buffer(1 << 16);
    std::uint64_t copied = 0;
    while (copied < size_) {
        const ssize_t got = ::pread(in, buffer.data(), std::min<std::uint64_t>(buffer.size(), size_ - copied),
                                    off_t(primaryEnd_ + copied));
        if (got <= 0) {
            const Error error = ioError("cannot read the photo", source_);
            ::close(in);
            return std::unexpected(
                got == 0 ? Error{ErrorCode::Io, "the photo changed while it was read", source_.string()}
                         : error);
        }
        if (!writeAll(fd, buffer.data(), std::size_t(got), stamped.end + copied)) {
            const Error error = ioError("cannot write the file", outPath);
            ::close(in);
            return std::unexpected(error);
        }
        copied += std::uint64_t(got);
    }
    ::close(in);

    if (mpfHeader_ < 0 || stamped.mpfHeader < 0)
        return {};
    std::vector<std::uint8_t> bytes(stamped.mpfEnd - std::uint64_t(stamped.mpfHeader));
    if (::pread(fd, bytes.data(), bytes.size(), off_t(stamped.mpfHeader)) != ssize_t(bytes.size()))
        return std::unexpected(ioError("cannot read the file", outPath));
    MpfHeader header(std::move(bytes));
    const auto [entries, count] = header.entries();
    // An image's offset counts from the MPF header; the images in the trailer moved with the primary
    // image's end, the header with the segments before it.
    const std::int64_t shift =
        std::int64_t(stamped.end) - std::int64_t(primaryEnd_) - (stamped.mpfHeader - mpfHeader_);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = entries + 16 * i;
        const std::uint32_t offset = header.read(entry + 8, 4);
        if (offset == 0)
            header.write32(entry + 4, std::uint32_t(stamped.end));
        else if (std::uint64_t(mpfHeader_) + offset >= primaryEnd_)
            header.write32(entry + 8, std::uint32_t(std::int64_t(offset) + shift));
    }
    if (!writeAll(fd, header.bytes().data(), header.bytes().size(), std::uint64_t(stamped.mpfHeader)))
        return std::unexpected(ioError("cannot write the file", outPath));
    return {};
}

} // namespace qm
