#pragma once

#include "media/heif_reader.h"
#include "platform/error.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

/// How a picture is written as a HEIF file.
struct HeifEncoding {
    HeifCodec codec = HeifCodec::Hevc;
    /// Bits a sample in the file: 8, 10 or 12.
    int bitDepth = 8;
    /// The chroma format, 1 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4.
    int chromaFormat = 1;
    /// EXIF orientation (1–8) the file shows its stored pixels with, written as `irot` and `imir`.
    int orientation = 1;
    /// EXIF from its TIFF header on, XMP packet, ICC profile; each left out when empty.
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> iccProfile;
    /// The `nclx` colour description, also used to turn the RGB pixels into the coded YCbCr.
    std::optional<HeifNclx> nclx;
    /// The longer side of a thumbnail made from the picture; 0 for none.
    int thumbnailSide = 0;
    /// The encoder's quality, 0–100.
    int quality = 80;
};

/// Encodes pictures as HEIC (x265) or AVIF (aom) through libheif.
class HeifWriter {
public:
    /// Whether libheif has an encoder for `codec`.
    static bool canEncode(HeifCodec codec);

    /// The bit depth a picture of `bitDepth` bits is written with: the same, except 10-bit AV1 with
    /// libheif before 1.16, whose AV1 encoder aborts the process on it; those are written with 12 bits,
    /// which hold every 10-bit sample exactly.
    static int writableDepth(HeifCodec codec, int bitDepth);

    /// The bytes of a HEIF file holding `image` (RGB32, ARGB32, RGBX64 or RGBA64; straight alpha, kept
    /// when there is any) as its primary image, encoded once as `encoding` says.
    /// Errors: Unsupported (no encoder for the codec, or a bit depth it cannot write), Io (the encoder
    /// failed), TooLarge (out of memory).
    static Result<std::vector<std::uint8_t>> encode(const QImage& image, const HeifEncoding& encoding);

    /// The quality at which `codec`'s encoder spends about `bitsPerPixel` bits a pixel on a photograph: a
    /// picture coded again at the quality its source's size points to comes out near that size, in one
    /// encode.
    static int qualityFor(HeifCodec codec, double bitsPerPixel);
};

} // namespace qm
