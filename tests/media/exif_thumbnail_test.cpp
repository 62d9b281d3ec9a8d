#include "media/exif_thumbnail.h"
#include "support/photo_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes `value` as `size` bytes at `at`, in the byte order of the payload.
void put(Bytes& bytes, std::size_t at, std::uint32_t value, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i)
        bytes[at + std::size_t(bigEndian ? size - 1 - i : i)] = std::uint8_t(value >> (8 * i));
}

// An EXIF APP1 payload whose IFD0 holds the orientation and, with a thumbnail, links to an IFD1 holding it.
Bytes exifPayload(bool bigEndian, const Bytes& thumbnail) {
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    const std::size_t tiff = exif.size();
    exif.resize(tiff + 68, 0);
    exif[tiff] = exif[tiff + 1] = bigEndian ? 'M' : 'I';
    put(exif, tiff + 2, 42, 2, bigEndian);
    put(exif, tiff + 4, 8, 4, bigEndian);
    put(exif, tiff + 8, 1, 2, bigEndian);
    put(exif, tiff + 10, 0x0112, 2, bigEndian);
    put(exif, tiff + 12, 3, 2, bigEndian);
    put(exif, tiff + 14, 1, 4, bigEndian);
    put(exif, tiff + 18, 1, 2, bigEndian);
    if (thumbnail.empty()) {
        exif.resize(tiff + 26);
        return exif;
    }
    put(exif, tiff + 22, 26, 4, bigEndian);
    const std::uint32_t fields[3][3] = {
        {0x0103, 3, 6}, {0x0201, 4, 68}, {0x0202, 4, std::uint32_t(thumbnail.size())}};
    put(exif, tiff + 26, 3, 2, bigEndian);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = tiff + 28 + 12 * i;
        put(exif, at, fields[i][0], 2, bigEndian);
        put(exif, at + 2, fields[i][1], 2, bigEndian);
        put(exif, at + 4, 1, 4, bigEndian);
        put(exif, at + 8, fields[i][2], fields[i][1] == 3 ? 2 : 4, bigEndian);
    }
    exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
    return exif;
}

// Only a payload with a thumbnail is rewritten, in either byte order; one whose IFD0 links to no IFD1 comes
// back byte for byte, without the stamped picture being asked for.
TEST(ExifThumbnail, OnlyAPayloadWithAThumbnailIsRewritten) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "thumbnail.jpg";
    test::JpegFixture plain;
    plain.richMetadata = false;
    plain.orientation = 0;
    test::writeJpegFixture(file, test::photoLikeImage(160, 120), plain);
    const Bytes thumbnail = test::fileBytes(file);

    const struct {
        const char* what;
        bool bigEndian;
        bool withThumbnail;
    } cases[] = {
        {"little-endian with a thumbnail", false, true},
        {"big-endian with a thumbnail", true, true},
        {"little-endian without", false, false},
        {"big-endian without", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes payload = exifPayload(c.bigEndian, c.withThumbnail ? thumbnail : Bytes());
        int renders = 0;
        const Bytes out = ExifThumbnail::refresh(payload, [&renders](QSize size) {
            ++renders;
            QImage red(size, QImage::Format_RGB32);
            red.fill(Qt::red);
            return red;
        });
        EXPECT_EQ(renders, c.withThumbnail ? 1 : 0);
        EXPECT_EQ(out == payload, !c.withThumbnail);
    }
}

// A thumbnail whose header claims more pixels than one APP1 segment could ever hold is dropped without the
// stamped picture being asked for at that size (23,100 pixels a side would cost gigabytes).
TEST(ExifThumbnail, AThumbnailClaimingMorePixelsThanASegmentHoldsIsDroppedUnrendered) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "thumbnail.jpg";
    test::JpegFixture plain;
    plain.richMetadata = false;
    plain.orientation = 0;
    test::writeJpegFixture(file, test::photoLikeImage(160, 120), plain);
    for (const auto& [width, height] :
         {std::pair{23100, 23100}, std::pair{2048, 2048}, std::pair{65535, 65}}) {
        SCOPED_TRACE(std::to_string(width) + " × " + std::to_string(height));
        Bytes thumbnail = test::fileBytes(file);
        const std::uint8_t startOfFrame[] = {0xFF, 0xC0};
        const auto frame =
            std::search(thumbnail.begin(), thumbnail.end(), std::begin(startOfFrame), std::end(startOfFrame));
        ASSERT_NE(frame, thumbnail.end());
        frame[5] = std::uint8_t(height >> 8), frame[6] = std::uint8_t(height);
        frame[7] = std::uint8_t(width >> 8), frame[8] = std::uint8_t(width);
        const Bytes payload = exifPayload(false, thumbnail);
        EXPECT_EQ(ExifThumbnail::thumbnailSize(payload), std::nullopt);
        std::optional<QSize> asked;
        const Bytes out = ExifThumbnail::refresh(payload, [&asked](QSize size) {
            asked = size;
            return QImage();
        });
        EXPECT_EQ(asked, std::nullopt) << "rendered at " << asked->width() << " × " << asked->height();
        EXPECT_LT(out.size(), payload.size() - thumbnail.size() + 16) << "the thumbnail was kept";
    }
}

} // namespace
} // namespace qm
