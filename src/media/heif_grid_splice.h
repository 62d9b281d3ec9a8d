#pragma once

#include "media/heif_reader.h"
#include "media/photo_stamper.h"
#include "platform/error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

/// What splicing a grid did.
struct HeifSplice {
    /// The new file.
    std::vector<std::uint8_t> file;
    /// Tiles coded again.
    int reencoded = 0;
    /// Thumbnails of a kind that cannot be coded again (another codec, a crop), kept as they were.
    int thumbnailsKept = 0;
};

/// Stamps a HEIF file whose primary image is a grid of coded tiles (HEVC as phones write them, or AV1) by
/// decoding, stamping and encoding again only the tiles the stamp's pixels touch: every other tile's coded
/// data is copied byte for byte, and so is every other item (EXIF, XMP, depth images, gain maps, …) and
/// property. A re-encoded tile keeps its chroma format and bit depth, is converted with the picture's own
/// colour description, and gets a decoder configuration (`hvcC`, `av1C`) of its own when it differs from the
/// one it had. Thumbnails of the picture in its codec are stamped at their scale and coded again. The tiles
/// that are not decoded are checked for damage that shows without decoding.
///
/// `file` is the whole file `reader` opened; `overlays` are placed on its stored grid. Nothing (no error)
/// when the file is not such a grid (one coded picture, alpha, a crop, tiles of different sizes or repeated,
/// a bit depth the encoder cannot write): the caller stamps the whole picture instead.
/// Errors: Corrupt (damaged structure or tile data), TooLarge (see checkDecodeBound), the encoder's.
Result<std::optional<HeifSplice>> spliceHeifGrid(std::span<const std::uint8_t> file, const HeifReader& reader,
                                                 const std::vector<OverlayElement>& elements);

} // namespace qm
