#include "media/png_chunks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace qm {

namespace {

constexpr std::uint64_t largestChunk = 0x7FFFFFFF; // PNG's limit on a chunk's length

std::uint64_t bigEndian32(const unsigned char* bytes) {
    return std::uint64_t(bytes[0]) << 24 | std::uint64_t(bytes[1]) << 16 | std::uint64_t(bytes[2]) << 8 |
           std::uint64_t(bytes[3]);
}

} // namespace

Result<void> checkPngChunks(const std::filesystem::path& path) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in)
        return fail(ErrorCode::Io, "cannot read the photo", path.string());
    constexpr std::uint64_t signatureBytes = 8, headerBytes = 8, crcBytes = 4;
    std::uint64_t at = signatureBytes;
    while (at + headerBytes <= size) {
        std::array<unsigned char, headerBytes> header{};
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
            return fail(ErrorCode::Io, "cannot read the photo", path.string());
        const std::uint64_t length = bigEndian32(header.data());
        if (length > largestChunk)
            return fail(ErrorCode::Corrupt, "the picture is damaged: a chunk is longer than PNG allows",
                        path.string());
        const std::uint64_t end = at + headerBytes + length + crcBytes;
        if (end > size)
            return fail(ErrorCode::Corrupt, "the picture is damaged: a chunk runs past the end of the file",
                        path.string());
        if (std::memcmp(header.data() + 4, "IEND", 4) == 0)
            return {};
        at = end;
    }
    return fail(ErrorCode::Corrupt, "the picture is damaged: it ends before its last chunk", path.string());
}

} // namespace qm
