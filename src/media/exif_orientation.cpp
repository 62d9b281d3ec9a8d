/*
 * Reads the EXIF orientation tag from an APP1 payload or a bare TIFF structure, and maps pixels
 * and rectangles between a stored grid and its displayed form for the eight orientations. Parsing
 * checks each offset against the buffer through TiffReader before reading it. Malformed, missing
 * or out-of-range data yields 1, the identity orientation. storedToDisplayed and the inverse
 * lambda in displayedToStored undo each other case by case, so a change to one mapping needs the
 * matching change in the other.
 */
#include "media/exif_orientation.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t shortType = 3;

// Reads 16- and 32-bit fields in the byte order chosen by the TIFF mark; u16 and u32 do no bounds
// checks, so callers test has first.
class TiffReader {
public:
    TiffReader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    bool has(std::size_t offset, std::size_t length) const {
        // Written as a subtraction so offset + length cannot overflow; with a size of 100, offset
        // 96 with length 4 passes but offset 97 does not.
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    std::uint16_t u16(std::size_t offset) const {
        const std::uint8_t* p = data_.data() + offset;
        return bigEndian_ ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(std::size_t offset) const {
        const std::uint32_t high = u16(offset), low = u16(offset + 2);
        // Little-endian swaps the halves: bytes 01 00 00 00 give high = 1 and low = 0, so the
        // result is 1.
        return bigEndian_ ? (high << 16 | low) : (low << 16 | high);
    }

private:
    std::span<const std::uint8_t> data_;
    bool bigEndian_;
};

} // namespace

int ExifOrientation::fromApp1(std::span<const std::uint8_t> app1) {
    static constexpr std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < sizeof exifHeader || std::memcmp(app1.data(), exifHeader, sizeof exifHeader) != 0)
        return 1;
    return fromTiff(app1.subspan(sizeof exifHeader));
}

int ExifOrientation::fromTiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8)
        return 1;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    const TiffReader reader(tiff, bigEndian);
    if (reader.u16(2) != 42)
        return 1;
    const std::size_t ifd = reader.u32(4);
    if (!reader.has(ifd, 2))
        return 1;
    const std::size_t entries = reader.u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        // Each IFD entry is 12 bytes after the 2-byte count: tag, type, count, then a 4-byte value
        // field whose first two bytes hold a single SHORT.
        const std::size_t entry = ifd + 2 + i * 12;
        if (!reader.has(entry, 12))
            return 1;
        if (reader.u16(entry) != orientationTag)
            continue;
        if (reader.u16(entry + 2) != shortType || reader.u32(entry + 4) < 1)
            return 1;
        const int value = reader.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

QSize ExifOrientation::displayedSize(QSize stored, int orientation) {
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

QPoint ExifOrientation::storedToDisplayed(QPoint s, QSize storedSize, int orientation) {
    const int w = storedSize.width(), h = storedSize.height();
    switch (orientation) {
    case 2:
        return {w - 1 - s.x(), s.y()};
    case 3:
        return {w - 1 - s.x(), h - 1 - s.y()};
    case 4:
        return {s.x(), h - 1 - s.y()};
    case 5:
        return {s.y(), s.x()};
    case 6:
        return {h - 1 - s.y(), s.x()};
    case 7:
        return {h - 1 - s.y(), w - 1 - s.x()};
    case 8:
        return {s.y(), w - 1 - s.x()};
    default:
        return s;
    }
}

QRect ExifOrientation::displayedToStored(const QRect& displayed, QSize storedSize, int orientation) {
    if (displayed.isEmpty())
        return {};
    // The mappings are rotations and mirrors, so the inverse images of two opposite corners span the set.
    const auto inverse = [&](QPoint d) -> QPoint {
        const int w = storedSize.width(), h = storedSize.height();
        switch (orientation) {
        case 2:
            return {w - 1 - d.x(), d.y()};
        case 3:
            return {w - 1 - d.x(), h - 1 - d.y()};
        case 4:
            return {d.x(), h - 1 - d.y()};
        case 5:
            return {d.y(), d.x()};
        case 6:
            return {d.y(), h - 1 - d.x()};
        case 7:
            return {w - 1 - d.y(), h - 1 - d.x()};
        case 8:
            return {w - 1 - d.y(), d.x()};
        default:
            return d;
        }
    };
    const QPoint a = inverse(displayed.topLeft()), b = inverse(displayed.bottomRight());
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace qm
