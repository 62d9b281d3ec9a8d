#pragma once

#include "media/heif_reader.h"
#include "platform/error.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

/// One coded picture as a HEIF item holds it (a grid's tile, a thumbnail): its decoder configuration, the
/// whole `hvcC` (HEVC, with the parameter sets) or `av1C` (AV1) property box, and its data: length-prefixed
/// NAL units, or OBUs.
struct CodedTile {
    HeifCodec codec = HeifCodec::Hevc;
    std::vector<std::uint8_t> configuration;
    std::vector<std::uint8_t> data;

    /// The item type of such pictures ("hvc1", "av01") and the type of their configuration property.
    static std::string_view itemType(HeifCodec codec);
    static std::string_view configurationType(HeifCodec codec);

    /// The chroma format of the configuration (1 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4, 0 = monochrome), -1 when the
    /// box is too short to say.
    int chromaFormat() const;
    /// Bits a luma sample, 0 when the box is too short to say.
    int bitDepth() const;
    /// Whether the data is a whole sequence of NAL units or OBUs, each inside the data: what can be checked
    /// of a picture without decoding it.
    bool wellFormed() const;

    /// Decodes the picture of `size` pixels through libheif as RGB32 (8 bits) or RGBX64 (deeper, samples
    /// widened exactly), its YCbCr turned into RGB as the `colr` property boxes in `colour` say (as libheif
    /// does for the item they belong to).
    /// Errors: Corrupt (damaged data, or not of `size`), Unsupported (no decoder for the codec).
    Result<QImage> decode(QSize size, const std::vector<std::span<const std::uint8_t>>& colour) const;

    /// Encodes `image` (its whole size) with `codec`'s encoder through libheif at `quality`, with the
    /// chroma format and bit depth given, its RGB turned into YCbCr with `nclx` (libheif's default when
    /// there is none).
    /// Errors: those of HeifWriter::encode, Internal (the encoder's file holds no picture).
    static Result<CodedTile> encode(HeifCodec codec, const QImage& image, int chromaFormat, int bitDepth,
                                    const std::optional<HeifNclx>& nclx, int quality);
};

} // namespace qm
