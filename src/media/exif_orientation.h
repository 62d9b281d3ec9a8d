#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

/// The eight EXIF orientations (1 = as stored; 6 = shown turned 90° clockwise; …) as pixel mappings
/// between the stored grid and the picture as displayed.
class ExifOrientation {
public:
    /// The orientation tag of an APP1 segment's payload ("Exif\0\0" + TIFF structure), 1 when the payload
    /// is not EXIF, has no orientation, or holds a value outside 1–8. Reads only inside `app1`.
    static int fromApp1(std::span<const std::uint8_t> app1);
    /// The same from a TIFF structure alone (from its byte-order mark on), as a PNG's `eXIf` chunk holds it.
    static int fromTiff(std::span<const std::uint8_t> tiff);

    /// Size of the displayed picture for a stored grid of `stored` (swapped for orientations 5–8).
    static QSize displayedSize(QSize stored, int orientation);
    /// Where the stored pixel `stored` shows in the displayed picture.
    static QPoint storedToDisplayed(QPoint stored, QSize storedSize, int orientation);
    /// The stored pixels that show as the displayed rectangle `displayed` (same pixel set, exactly).
    static QRect displayedToStored(const QRect& displayed, QSize storedSize, int orientation);
};

} // namespace qm
