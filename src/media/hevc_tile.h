#pragma once

#include "media/heif_reader.h"
#include "platform/error.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

/// One HEVC-coded picture as a HEIF item holds it (a grid's tile, a thumbnail): its decoder configuration,
/// the whole `hvcC` property box with the parameter sets, and its data, length-prefixed NAL units.
struct HevcTile {
    std::vector<std::uint8_t> hvcC;
    std::vector<std::uint8_t> data;

    /// The chroma format of the configuration (1 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4, 0 = monochrome), -1 when the
    /// box is too short to say.
    int chromaFormat() const;
    /// Bits a luma sample (8–16), 0 when the box is too short to say.
    int bitDepth() const;
    /// Whether the data is a whole sequence of NAL units, each with the length prefix the configuration
    /// names and inside the data: what can be checked of a picture without decoding it.
    bool wellFormed() const;

    /// Decodes the picture of `size` pixels through libheif as RGB32 (8 bits) or RGBX64 (deeper, samples
    /// widened exactly), its YCbCr turned into RGB as the `colr` property boxes in `colour` say (as libheif
    /// does for the item they belong to).
    /// Errors: Corrupt (damaged data, or not of `size`), Unsupported (no HEVC decoder).
    Result<QImage> decode(QSize size, const std::vector<std::span<const std::uint8_t>>& colour) const;

    /// Encodes `image` (its whole size) with x265 through libheif at `quality`, with this chroma format and
    /// bit depth, its RGB turned into YCbCr with `nclx` (libheif's default when there is none).
    /// Errors: those of HeifWriter::encode, Internal (the encoder's file holds no picture).
    static Result<HevcTile> encode(const QImage& image, int chromaFormat, int bitDepth,
                                   const std::optional<HeifNclx>& nclx, int quality);
};

} // namespace qm
