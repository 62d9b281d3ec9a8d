#pragma once

#include "media/jpeg_writer.h"
#include "media/mapped_file.h"
#include "media/stuffed_writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace qm {

/// Where a stretch of entropy-coded data ends: the first marker at or after where it starts.
struct DataEnd {
    const std::uint8_t* end = nullptr;   ///< first byte of the marker (its fill bytes included)
    const std::uint8_t* after = nullptr; ///< just past the marker code
    int marker = -1;                     ///< −1 when the file ends first
    std::uint64_t unstuffedBytes = 0;    ///< data bytes before `end`, stuffing not counted
};

/// The end of the entropy-coded data starting at `from`; pages read are given back as it goes.
DataEnd findDataEnd(const MappedFile& file, const std::uint8_t* from);

/// The segments of a JPEG from its start-of-image marker to its first start of scan, APPn and COM left out
/// (a stamp writes its own), as they lie in the file.
struct JpegHead {
    std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> segments; ///< the last is the SOS
    const std::uint8_t* scanBegin = nullptr;                                   ///< the first scan's data
    /// Writes the start of image, `metadata` and the segments; those named in `replaced` (by index) as
    /// given there instead.
    void write(StuffedWriter& out, std::span<const JpegSegment> metadata,
               const std::map<std::size_t, std::vector<std::uint8_t>>& replaced = {}) const;
};

/// Whether each of `segments` fits its marker's 16-bit length.
bool segmentsFit(std::span<const JpegSegment> segments);

/// Appends to a DHT segment being made the definition of `table`, class and slot in `classAndSlot` (Tc, Th).
void appendHuffmanTable(std::vector<std::uint8_t>& segment, std::uint8_t classAndSlot,
                        const JHUFF_TBL& table);

/// The head of `file`; none for a structure a stamp does not carry (a marker where a segment should start,
/// one that runs past the file, a start of image or restart marker among the segments, no scan).
std::optional<JpegHead> readJpegHead(const MappedFile& file);

} // namespace qm
