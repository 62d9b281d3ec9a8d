/*
 * Walks a PNG's chunk list by its 8-byte headers without decoding any pixels. readPngChunks checks
 * each chunk's length against the file's size, stops at IEND and keeps the payload of the first
 * eXIf chunk. withExifChunk goes the other way: it copies a whole PNG and splices in a new eXIf
 * chunk, with its length and CRC, in front of the first IDAT. The two share only the chunk-layout
 * constants and the big-endian helpers.
 */
#include "media/png_chunks.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>

namespace qm {

namespace {

constexpr std::uint64_t largestChunk = 0x7FFFFFFF; // PNG's limit on a chunk's length
// A chunk is a 4-byte length and a 4-byte type, then its data, then a 4-byte CRC; a 13-byte IHDR,
// for example, spans 8 + 13 + 4 = 25 bytes.
constexpr std::size_t signatureBytes = 8, headerBytes = 8, crcBytes = 4;

std::uint64_t bigEndian32(const unsigned char* bytes) {
    return std::uint64_t(bytes[0]) << 24 | std::uint64_t(bytes[1]) << 16 | std::uint64_t(bytes[2]) << 8 |
           std::uint64_t(bytes[3]);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

} // namespace

Result<PngChunks> readPngChunks(const std::filesystem::path& path) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in)
        return fail(ErrorCode::Io, "cannot read the photo", path.string());
    PngChunks chunks;
    bool exifSeen = false;
    // The walk starts just past the signature, which is not checked here.
    std::uint64_t at = signatureBytes;
    // A file that runs out of room for another header before IEND falls through to the Corrupt
    // error at the end, so a truncated file is refused.
    while (at + headerBytes <= size) {
        std::array<unsigned char, headerBytes> header{};
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
            return fail(ErrorCode::Io, "cannot read the photo", path.string());
        const std::uint64_t length = bigEndian32(header.data());
        if (length > largestChunk)
            return fail(ErrorCode::Corrupt, "the picture is damaged: a chunk is longer than PNG allows",
                        path.string());
        // With at = 33 and length = 100, end = 33 + 8 + 100 + 4 = 145; a 140-byte file fails here.
        // The cap above keeps this sum far from overflowing.
        const std::uint64_t end = at + headerBytes + length + crcBytes;
        if (end > size)
            return fail(ErrorCode::Corrupt, "the picture is damaged: a chunk runs past the end of the file",
                        path.string());
        if (std::memcmp(header.data() + 4, "IEND", 4) == 0)
            return chunks;
        // The chunk lies inside the file, so its payload costs no more than the file's own size.
        if (!exifSeen && std::memcmp(header.data() + 4, "eXIf", 4) == 0) {
            // Only the first eXIf is kept; later ones are stepped over. The read continues right
            // after the header, where the previous read left the stream.
            exifSeen = true;
            chunks.exif.resize(std::size_t(length));
            if (!in.read(reinterpret_cast<char*>(chunks.exif.data()), std::streamsize(length)))
                return fail(ErrorCode::Io, "cannot read the photo", path.string());
        }
        at = end;
    }
    return fail(ErrorCode::Corrupt, "the picture is damaged: it ends before its last chunk", path.string());
}

std::vector<std::uint8_t> withExifChunk(std::span<const std::uint8_t> png,
                                        std::span<const std::uint8_t> exif) {
    std::vector<std::uint8_t> out(png.begin(), png.end());
    // Returns an unchanged copy when the EXIF would not fit in one chunk, rather than writing a
    // length PNG forbids.
    if (exif.empty() || exif.size() > largestChunk)
        return out;
    // Because each step is checked to end inside `png`, `at` never passes its size and the
    // subtraction cannot wrap.
    for (std::size_t at = signatureBytes; png.size() - at >= headerBytes + crcBytes;) {
        const std::uint64_t length = bigEndian32(png.data() + at);
        // A length that overruns the buffer stops the walk and leaves the copy without EXIF.
        if (length > png.size() - at - headerBytes - crcBytes)
            return out;
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) {
            std::vector<std::uint8_t> chunk;
            put32(chunk, std::uint32_t(exif.size()));
            chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
            chunk.insert(chunk.end(), exif.begin(), exif.end());
            // The CRC covers the type and the data.
            put32(chunk,
                  std::uint32_t(::crc32(::crc32(0, nullptr, 0), chunk.data() + 4, uInt(chunk.size() - 4))));
            // `out` is still a byte-for-byte copy of `png` at this point, so offset `at` is the
            // same IDAT in both.
            out.insert(out.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
            return out;
        }
        at += headerBytes + std::size_t(length) + crcBytes;
    }
    return out;
}

} // namespace qm
