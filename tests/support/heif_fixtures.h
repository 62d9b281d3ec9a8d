#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::test {

/// How a generated HEIF file is encoded (with libheif's own encoder).
struct HeifFixture {
    bool avif = false;
    /// 8, or 10 (the image is then taken with 16 bits a channel and narrowed).
    int bitDepth = 8;
    /// EXIF orientation written as the file's `irot` / `imir` transforms.
    int orientation = 1;
    /// EXIF as a JPEG APP1 payload ("Exif\0\0" + TIFF), XMP packet, ICC profile; left out when empty.
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> icc;
    int quality = 80;
    /// Longer side of a thumbnail; 0 for none.
    int thumbnail = 0;
    /// Grids only: a depth image (an auxiliary `urn:mpeg:hevc:2015:auxid:2` item) for the grid.
    bool depth = false;
    /// Grids only: how the first tile is repeated over the whole grid instead of each tile coded on its own.
    enum class Repeat {
        None,
        SameData, ///< one tile item per place, all of them locating the same coded data
        SameItem, ///< the grid lists the first tile's item at every place
    } repeat = Repeat::None;
};

/// Writes `image` (RGB32, or RGBX64 for 10 bits) as one coded picture: with libheif, or for a 10-bit AVIF
/// (which libheif 1.15 cannot write) with libavif's avifenc, upright and without a thumbnail.
void writeHeifFixture(const std::filesystem::path& path, const QImage& image, const HeifFixture& fixture);

/// Writes `image` (RGB32) as a HEIC grid of `tile` × `tile` HEVC tiles (AVIF and AV1 with `fixture.avif`),
/// the last row and column cut by the grid's output size, as phones do; `fixture`'s orientation, EXIF and ICC
/// profile go on the grid item.
void writeHeifGridFixture(const std::filesystem::path& path, const QImage& image, int tile,
                          const HeifFixture& fixture);

/// The data of each item of a HEIF file (extents joined; in the file or its `idat`) by item id, and the
/// type of each, read with a parser of the tests' own.
struct HeifItems {
    std::map<std::uint32_t, std::vector<std::uint8_t>> data;
    std::map<std::uint32_t, std::string> types;
};
HeifItems heifItems(const std::filesystem::path& path);

/// Decodes a HEIF file's primary image with libheif, its transforms applied: RGB32, or RGBX64 with the
/// samples of a deeper image widened to 16 bits.
QImage decodeHeifDisplayed(const std::filesystem::path& path);

/// The sRGB ICC profile Qt makes.
std::vector<std::uint8_t> srgbProfile();

} // namespace qm::test
