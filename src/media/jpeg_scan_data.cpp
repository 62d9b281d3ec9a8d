/*
 * Finds where a scan's entropy-coded data ends, reads a JPEG's header segments up to the end of
 * its first scan header, and writes such a header back out. readJpegHead keeps every non-metadata
 * segment as a byte range into the mapped file. JpegHead::write emits a start of image, the
 * caller's metadata segments, then those ranges, swapping in replaced bytes by index.
 */
#include "media/jpeg_scan_data.h"

#include <algorithm>
#include <cstring>

#include <jpeglib.h>

namespace qm {

namespace {

// Like RST and SOI, TEM carries no length field, so readJpegHead refuses these markers rather than
// read the next bytes as a length.
constexpr int startOfImage = 0xD8, startOfScan = 0xDA, temporary = 0x01;

} // namespace

DataEnd findDataEnd(const MappedFile& file, const std::uint8_t* from) {
    const std::uint8_t* limit = file.end();
    // stuffed counts FF 00 pairs, and the returned size drops one byte for each; ten bytes before
    // the marker with one pair inside give 9.
    std::uint64_t stuffed = 0;
    for (const std::uint8_t* at = from;;) {
        file.release(at);
        const auto* ff = static_cast<const std::uint8_t*>(std::memchr(at, 0xFF, std::size_t(limit - at)));
        if (!ff || ff + 1 >= limit)
            return {};
        if (ff[1] == 0x00) {
            ++stuffed;
            at = ff + 2;
            continue;
        }
        const std::uint8_t* code = ff + 1;
        // 0xFF fill bytes before a marker code are skipped.
        while (code < limit && *code == 0xFF)
            ++code;
        if (code >= limit)
            return {};
        return {ff, code + 1, *code, std::uint64_t(ff - from) - stuffed};
    }
}

bool segmentsFit(std::span<const JpegSegment> segments) {
    // 65533 is the largest length field, 65535, minus the field's own two bytes.
    return std::all_of(segments.begin(), segments.end(),
                       [](const JpegSegment& segment) { return segment.payload.size() <= 65533; });
}

void appendHuffmanTable(std::vector<std::uint8_t>& segment, std::uint8_t classAndSlot,
                        const JHUFF_TBL& table) {
    segment.push_back(classAndSlot);
    std::size_t count = 0;
    // bits[1..16] hold the code count for each length, and their sum is the number of huffval
    // entries that follow.
    for (int length = 1; length <= 16; ++length) {
        segment.push_back(table.bits[length]);
        count += table.bits[length];
    }
    segment.insert(segment.end(), table.huffval, table.huffval + count);
}

void JpegHead::write(StuffedWriter& out, std::span<const JpegSegment> metadata,
                     const std::map<std::size_t, std::vector<std::uint8_t>>& replaced) const {
    static constexpr std::uint8_t soi[] = {0xFF, startOfImage};
    out.raw(soi, sizeof soi);
    for (const JpegSegment& segment : metadata) {
        // The length field counts its own two bytes; a payload over 65533 would not fit, which
        // segmentsFit checks.
        const std::size_t length = segment.payload.size() + 2;
        const std::uint8_t head[] = {0xFF, std::uint8_t(segment.marker), std::uint8_t(length >> 8),
                                     std::uint8_t(length)};
        out.raw(head, sizeof head);
        out.raw(segment.payload.data(), segment.payload.size());
    }
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const auto& [from, to] = segments[k];
        // replaced is keyed by a segment's index in segments, not by its marker.
        if (const auto table = replaced.find(k); table != replaced.end())
            out.raw(table->second.data(), table->second.size());
        else
            out.raw(from, std::size_t(to - from));
    }
}

std::optional<JpegHead> readJpegHead(const MappedFile& file) {
    JpegHead head;
    // The first two bytes, the start of image, are skipped without being checked.
    const std::uint8_t* at = file.begin() + 2;
    while (at + 4 <= file.end()) {
        if (*at != 0xFF)
            return std::nullopt;
        const std::uint8_t* start = at;
        while (at < file.end() && *at == 0xFF)
            ++at;
        if (at + 3 > file.end())
            return std::nullopt;
        const int marker = *at;
        if (marker == startOfImage || marker == temporary || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7))
            return std::nullopt;
        const std::size_t length = std::size_t(at[1]) << 8 | at[2];
        // at points at the marker code, so the segment ends length bytes after it; a range that is
        // too short or runs past the file fails.
        if (length < 2 || at + 1 + length > file.end())
            return std::nullopt;
        const std::uint8_t* end = at + 1 + length;
        const bool metadata = (marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15) || marker == JPEG_COM;
        // A kept segment starts at its first 0xFF, so any fill bytes are carried over with it.
        if (!metadata)
            head.segments.emplace_back(start, end);
        at = end;
        // The scan header itself is kept, and scanBegin points at the entropy-coded data right
        // after it.
        if (marker == startOfScan) {
            head.scanBegin = at;
            return head;
        }
    }
    // The file ended before any scan header was found.
    return std::nullopt;
}

} // namespace qm
