#pragma once

#include "platform/error.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct heif_context;
struct heif_error;
struct heif_image_handle;

namespace qm {

/// How a HEIF file's pictures are coded.
enum class HeifCodec {
    Hevc, ///< HEIC
    Av1,  ///< AVIF
};

/// The colour description of a HEIF image's `nclx` colour box (ITU-T H.273 code points).
struct HeifNclx {
    int colourPrimaries = 2;
    int transferCharacteristics = 2;
    int matrixCoefficients = 6;
    bool fullRange = true;
};

/// Initialises libheif once per process (its codecs register themselves then), so that threads that stamp
/// at the same time do not race to do it. Every function of this program that calls libheif calls it first.
void initialiseLibheif();

/// A libheif error as this program's: Corrupt for damaged or truncated data, TooLarge for libheif's
/// security limits, Unsupported for features and codecs it lacks, Io for files it cannot read or write.
Error heifError(const heif_error& error, const std::filesystem::path& path);

/// Refuses a decode of `pixels` pixels from `codedBytes` bytes of coded data when it is more than a large
/// photo's worth (16 megapixels) and above 1000 pixels a byte: no camera's file comes near, only files made
/// to cost minutes and gigabytes from a few kilobytes (one tile repeated over a grid).
/// Errors: TooLarge, saying the figures.
Result<void> checkDecodeBound(std::int64_t pixels, std::uint64_t codedBytes);

/// A HEIF file (HEIC or AVIF) opened for its primary image, through libheif.
///
/// Opening reads the file's boxes, not the coded picture data, so a size, orientation and pixel-cap check
/// costs no decoding. Grids of tiles are the primary image as a whole. Not thread-safe; one reader per
/// thread.
class HeifReader {
public:
    /// Whether the first bytes of a file (at least 12) are those of a HEIF file libheif reads.
    static bool isHeif(std::span<const std::uint8_t> head);

    /// Opens `path` and reads its structure; refuses before any decoding when the primary image has more
    /// than `maxPixels` pixels.
    /// Errors: NotFound, PermissionDenied, Io, Corrupt (truncated or damaged structure), Unsupported (a HEIF
    /// file without an image this program can decode), TooLarge (over `maxPixels`, or beyond libheif's own
    /// limits).
    static Result<std::unique_ptr<HeifReader>> open(const std::filesystem::path& path,
                                                    std::int64_t maxPixels);

    ~HeifReader();
    HeifReader(const HeifReader&) = delete;
    HeifReader& operator=(const HeifReader&) = delete;

    /// The pixel grid `decode` returns: the coded size, before rotation and mirroring.
    QSize storedSize() const { return stored_; }
    /// The size shown, the transforms applied.
    QSize displaySize() const;
    /// The EXIF orientation (1–8) equivalent to the file's `irot` and `imir` transforms: `decode`'s grid
    /// shown with it is the picture as it is displayed. 1 for a cropped (`clap`) image, whose transforms
    /// `decode` applies itself.
    int orientation() const { return orientation_; }
    HeifCodec codec() const { return codec_; }
    /// Bits a sample of the primary image (8, 10 or 12).
    int bitDepth() const { return bitDepth_; }
    bool hasAlpha() const;
    /// Whether `decode` applied a crop and the transforms (see orientation()).
    bool transformsApplied() const { return transformsApplied_; }

    /// The first EXIF block from its TIFF header on ("II*\0" or "MM\0*"), or empty.
    std::vector<std::uint8_t> exif() const;
    /// The first XMP packet, or empty.
    std::vector<std::uint8_t> xmp() const;
    /// The ICC profile, or empty.
    std::vector<std::uint8_t> iccProfile() const;
    /// The `nclx` colour description, when the file has one.
    std::optional<HeifNclx> nclx() const;

    /// Depth images of the primary image.
    int depthImages() const;
    /// Auxiliary images other than alpha and depth (HDR gain maps, mattes, …), with their type URNs.
    std::vector<std::string> auxiliaryTypes() const;
    /// The longer side of the largest thumbnail, 0 when there is none.
    int thumbnailSide() const;

    /// Decodes the primary image's stored grid (all tiles of a grid): RGB32 (ARGB32 with alpha) for 8-bit
    /// images, RGBX64 (RGBA64) for deeper ones with the samples widened exactly to 16 bits; straight alpha.
    /// Errors: Corrupt (the coded data is damaged or truncated), Unsupported (no decoder for the codec).
    Result<QImage> decode() const;

    /// Decodes the picture as displayed (transforms applied) as RGB32 or ARGB32, 8 bits a channel. With a
    /// valid `bound` it is scaled down to it with `mode` when larger, and comes from the smallest thumbnail
    /// that need not be enlarged for it when the file has one (the primary image otherwise).
    /// Errors: as for `decode`, TooLarge when the primary image would be decoded beyond the bound of
    /// checkDecodeBound for the file's size.
    Result<QImage> decodeDisplayed(QSize bound = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio) const;

private:
    HeifReader() = default;

    std::filesystem::path path_;
    heif_context* context_ = nullptr;
    heif_image_handle* handle_ = nullptr;
    QSize stored_;
    int orientation_ = 1;
    HeifCodec codec_ = HeifCodec::Hevc;
    int bitDepth_ = 8;
    bool transformsApplied_ = false;
};

/// Decodes the primary image of the HEIF file held in `file` as HeifReader::decode does (transforms not
/// applied): RGB32 for 8-bit pictures, RGBX64 for deeper ones; alpha is not read.
/// Errors: Corrupt (damaged structure or data), Unsupported (no decoder for the codec).
Result<QImage> decodeHeifBytes(std::span<const std::uint8_t> file);

/// The picture of the file at `path` for the screen, when it is a HEIF file: upright, scaled down to `bound`
/// with `mode` when larger (see HeifReader::decodeDisplayed), a null image when it cannot be decoded or has
/// more than `maxPixels` pixels. Nothing when the file is not HEIF. Thread-safe.
std::optional<QImage> decodeHeifForDisplay(const std::filesystem::path& path, QSize bound,
                                           Qt::AspectRatioMode mode, std::int64_t maxPixels = 250'000'000);

} // namespace qm
