#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qm {

/// Keeps a stamped JPEG's EXIF thumbnail truthful: file browsers show it in place of the picture.
class ExifThumbnail {
public:
    /// Gives the stamped picture at `size` pixels (the stored grid, as the thumbnail is stored); a null
    /// image when it cannot.
    using Render = std::function<QImage(QSize size)>;

    /// The EXIF APP1 payload `app1` ("Exif\0\0" and its TIFF structure) with its JPEG thumbnail replaced by
    /// `render` at the old thumbnail's size, encoded with the old thumbnail's quantisation tables (so at its
    /// quality); without the thumbnail when it cannot be made or would not fit the segment. A payload
    /// without a thumbnail, or one Exiv2 cannot read, comes back unchanged. Thread-safe.
    static std::vector<std::uint8_t> refresh(std::span<const std::uint8_t> app1, const Render& render);

    /// The size of the JPEG thumbnail in the EXIF APP1 payload `app1`, the size `refresh` renders at; none
    /// when it has no thumbnail refresh could replace.
    static std::optional<QSize> thumbnailSize(std::span<const std::uint8_t> app1);
};

} // namespace qm
