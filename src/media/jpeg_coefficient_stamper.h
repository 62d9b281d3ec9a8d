#pragma once

#include "media/jpeg_reader.h"
#include "media/jpeg_writer.h"
#include "media/overlay_placement.h"
#include "platform/error.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace qm {

/// Stamps a JPEG in the DCT coefficient domain: only the 8×8 blocks holding a pixel an overlay changes are
/// decoded, blended and re-quantised with the file's own tables; every other block keeps its coefficients.
class JpegCoefficientStamper {
public:
    /// Whether `info` (a header just read) can be stamped this way: 8-bit greyscale, YCbCr or RGB with
    /// whole-number sampling ratios, sequential or progressive, Huffman or arithmetic coded.
    static bool canStamp(const jpeg_decompress_struct& info);

    /// The most memory the picture's coefficients may take: they are held whole (128 bytes a block), 750 MB
    /// for a 4:2:0 photo at the 250-megapixel cap, 1.5 GB for a 4:4:4 one. A photo that would need more is
    /// refused before any of it is allocated.
    static constexpr std::uint64_t maxCoefficientBytes = std::uint64_t(1) << 30;

    /// Gives the overlays to blend, on the stored pixel grid; called once the picture's data has been read.
    using Placement = std::function<Result<std::vector<PlacedOverlay>>()>;

    /// Reads the coefficients of `source`, then blends the overlays `place` gives into them and writes the
    /// whole JPEG to `out`: same quantisation tables, sampling, restart interval, coding and progression,
    /// no JFIF or Adobe segment of its own, and `segments` (the source's APPn and COM segments, in order)
    /// after the start-of-image marker.
    /// Errors: Corrupt (damaged or truncated data), TooLarge (coefficients over maxCoefficientBytes), Io
    /// (writing failed), and those of `place`.
    static Result<void> stamp(JpegReader& source, const Placement& place,
                              std::span<const JpegSegment> segments, std::FILE* out,
                              const std::filesystem::path& outPath);
};

} // namespace qm
