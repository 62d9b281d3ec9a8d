#include "media/exif_orientation.h"
#include "media/jpeg_entropy_stamper.h"
#include "media/jpeg_trailer.h"
#include "media/photo_stamper.h"
#include "support/photo_fixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::JpegContent;
using test::JpegFixture;

// A stamp-like overlay: a translucent red panel (alpha 0.4) with opaque white bars and a fully transparent
// margin, premultiplied.
QImage stampOverlay(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(3, 3), size - QSize(6, 6)), QColor(220, 30, 30, 102));
    for (int x = 8; x + 6 < size.width() - 3; x += 14)
        painter.fillRect(QRect(x, 8, 6, std::max(1, size.height() - 16)), Qt::white);
    return image;
}

// A greyscale JPEG holds luma (BT.601 weights), so a colour stamp shows as its luma.
QImage jpegLuma(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int luma =
                int(std::lround(0.299 * qRed(row[x]) + 0.587 * qGreen(row[x]) + 0.114 * qBlue(row[x])));
            row[x] = qRgb(luma, luma, luma);
        }
    }
    return out;
}

// The blocks of each component whose pixels meet `area` (stored pixels).
bool inFootprint(const JpegContent& content, const JpegContent::Component& c, int bx, int by,
                 const QRect& area) {
    const int blockWidth = 8 * (content.maxH / c.h), blockHeight = 8 * (content.maxV / c.v);
    return QRect(bx * blockWidth, by * blockHeight, blockWidth, blockHeight).intersects(area);
}

struct JpegCase {
    const char* name;
    JpegFixture fixture;
};

class StampJpegTest : public testing::TestWithParam<JpegCase> {
protected:
    QTemporaryDir dir;
    fs::path root() const { return dir.path().toStdString(); }
};

// Two elements: a stamp inside the picture at a fractional frame, and a smaller one hanging over the
// bottom-right corner (clipped).
std::vector<OverlayElement> twoElements(QSize picture) {
    const QRectF stamp(37.4, 101.6, 150, 64);
    const QRectF corner(picture.width() - 40.0, picture.height() - 20.0, 70, 36);
    return {{stampOverlay(QSize(150, 64)), stamp}, {stampOverlay(QSize(70, 36)), corner}};
}

TEST_P(StampJpegTest, OnlyBlocksUnderTheStampChangeAndTheStampMatchesAFullReencode) {
    const JpegFixture fixture = GetParam().fixture;
    const QSize size(301, 203);
    const fs::path input = root() / "in.jpg";
    test::writeJpegFixture(input, test::photoLikeImage(size.width(), size.height()), fixture);
    const auto inputBytes = test::fileBytes(input);
    const auto elements = twoElements(size);
    fs::create_directory(root() / "out");

    const auto written = stampPhoto(input, elements, {root() / "out", numberedName("stamped")});
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(*written, root() / "out" / "stamped.jpg");
    EXPECT_EQ(test::fileBytes(input), inputBytes) << "the original was modified";

    const JpegContent source = test::readJpegContent(input);
    const JpegContent output = test::readJpegContent(*written);
    ASSERT_EQ(output.components.size(), source.components.size());
    EXPECT_EQ(output.segments, source.segments) << "APPn/COM segments differ";
    EXPECT_EQ(output.quantTables, source.quantTables);
    EXPECT_EQ(output.progressive, source.progressive);
    EXPECT_EQ(output.arithmetic, source.arithmetic);
    EXPECT_EQ(output.restartInterval, source.restartInterval);
    EXPECT_EQ(output.colorSpace, source.colorSpace);

    const QRect picture(QPoint(0, 0), size);
    const QRect stampArea = QRect(37, 102, 150, 64) & picture;
    const QRect cornerArea = QRect(size.width() - 40, size.height() - 20, 70, 36) & picture;
    int changedInside = 0;
    for (std::size_t ci = 0; ci < source.components.size(); ++ci) {
        const auto& a = source.components[ci];
        const auto& b = output.components[ci];
        ASSERT_EQ(a.h, b.h);
        ASSERT_EQ(a.v, b.v);
        ASSERT_EQ(a.coefficients.size(), b.coefficients.size());
        for (int by = 0; by < a.heightInBlocks; ++by)
            for (int bx = 0; bx < a.widthInBlocks; ++bx) {
                const bool same = std::equal(a.block(bx, by), a.block(bx, by) + 64, b.block(bx, by));
                if (inFootprint(source, a, bx, by, stampArea) || inFootprint(source, a, bx, by, cornerArea))
                    changedInside += same ? 0 : 1;
                else
                    ASSERT_TRUE(same)
                        << "component " << ci << " block " << bx << "," << by << " outside the stamp changed";
            }
    }
    EXPECT_GT(changedInside, 0);

    // The stamp area against the exact blend of the decoded source, compared with what re-encoding the
    // whole blended picture at the same settings gives.
    QImage expected = test::decodePicture(input);
    ASSERT_TRUE(drawOverlays(expected, elements));
    expected = expected.convertToFormat(QImage::Format_RGB32);
    if (fixture.grayscale)
        expected = jpegLuma(expected);
    const fs::path reference = root() / "reference.jpg";
    test::writeJpegFixture(reference, expected, fixture);
    const QImage stamped = test::decodePicture(*written);
    const QImage reencoded = test::decodePicture(reference);
    for (const QRect& area : {stampArea, cornerArea}) {
        const double ours = test::psnr(stamped, expected, area);
        const double full = test::psnr(reencoded, expected, area);
        EXPECT_GE(ours, full - 0.5) << "stamp area " << area.x() << "," << area.y();
        EXPECT_GT(ours, 24.0);
    }
    // An opaque white bar of the first stamp shows as white.
    const QRgb bar = stamped.pixel(37 + 8 + 3, 102 + 32);
    EXPECT_GT(qRed(bar), 235);
    EXPECT_GT(qGreen(bar), 235);
    EXPECT_GT(qBlue(bar), 235);
}

JpegFixture with(auto change) {
    JpegFixture fixture;
    change(fixture);
    return fixture;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, StampJpegTest,
    testing::Values(JpegCase{"sampling444", with([](JpegFixture& f) { f.lumaH = f.lumaV = 1; })},
                    JpegCase{"sampling422", with([](JpegFixture& f) { f.lumaH = 2, f.lumaV = 1; })},
                    JpegCase{"sampling420", JpegFixture{}},
                    JpegCase{"sampling440", with([](JpegFixture& f) { f.lumaH = 1, f.lumaV = 2; })},
                    JpegCase{"greyscale", with([](JpegFixture& f) { f.grayscale = true; })},
                    JpegCase{"restartInterval", with([](JpegFixture& f) { f.restartInterval = 3; })},
                    JpegCase{"progressive", with([](JpegFixture& f) { f.progressive = true; })},
                    JpegCase{"arithmetic", with([](JpegFixture& f) { f.arithmetic = true; })},
                    JpegCase{"optimisedHuffman", with([](JpegFixture& f) { f.optimizeHuffman = true; })},
                    JpegCase{"lowQualityNoMetadata", with([](JpegFixture& f) {
                                 f.quality = 60;
                                 f.richMetadata = false;
                                 f.orientation = 0;
                             })}),
    [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

// `jpeg` without the scans of every component but the first (id 1): a progressive file whose chroma scans
// were lost, which decoders show with neutral chroma.
std::vector<std::uint8_t> withoutChromaScans(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9)
            break;
        std::size_t end = at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        bool keep = true;
        if (marker == 0xDA) {
            keep = jpeg[at + 5] == 1;
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
                ++end;
        }
        if (keep)
            out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(end));
        at = end;
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(StampJpeg, ComponentsThatNoScanCarriesAreStampedAsDecodersShowThem) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    JpegFixture fixture;
    fixture.componentScans = true;
    test::writeJpegFixture(root / "full.jpg", test::photoLikeImage(96, 64), fixture);
    test::writeBytes(root / "in.jpg", withoutChromaScans(test::fileBytes(root / "full.jpg")));
    const QImage before = test::decodePicture(root / "in.jpg");
    ASSERT_FALSE(before.isNull()) << "the fixture does not decode";

    QImage blue(32, 16, QImage::Format_ARGB32_Premultiplied);
    blue.fill(QColor(0, 0, 255));
    const auto written =
        stampPhoto(root / "in.jpg", {{blue, QRectF(8, 40, 32, 16)}}, {root, numberedName("out")});
    ASSERT_TRUE(written) << written.error().describe();
    const QImage after = test::decodePicture(*written);
    ASSERT_EQ(after.size(), before.size());
    const QRgb stamped = after.pixel(24, 48);
    EXPECT_GT(qBlue(stamped), 200);
    EXPECT_LT(qRed(stamped), 60);
    // Far from the stamp the picture is as decoders showed it before: grey, its chroma neutral.
    for (const QPoint p : {QPoint(80, 8), QPoint(70, 30), QPoint(90, 60)}) {
        EXPECT_EQ(after.pixel(p), before.pixel(p)) << "at " << p.x() << "," << p.y();
        EXPECT_EQ(qRed(before.pixel(p)), qBlue(before.pixel(p))) << "the fixture kept its chroma";
    }
}

using Bytes = std::vector<std::uint8_t>;

// Where the primary image of `jpeg` ends: just past the end-of-image marker its structure leads to.
std::size_t primaryImageEnd(const Bytes& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xD9)
            return at + 2;
        std::size_t end = at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker == 0xDA)
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
                ++end;
        at = end;
    }
    ADD_FAILURE() << "no end-of-image marker";
    return jpeg.size();
}

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

std::uint32_t getU32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(bytes[at + std::size_t(i)]) << (8 * i);
    return value;
}

// An MPF APP2 segment (little-endian) with two MP entries, to be filled by `fillMpf`: 88 bytes.
Bytes mpfSegment() {
    Bytes segment = {0xFF, 0xE2, 0, 88, 'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 3, 0};
    const std::uint8_t fields[3][12] = {{0x00, 0xB0, 7, 0, 4, 0, 0, 0, '0', '1', '0', '0'},
                                        {0x01, 0xB0, 4, 0, 1, 0, 0, 0, 2, 0, 0, 0},
                                        {0x02, 0xB0, 7, 0, 32, 0, 0, 0, 50, 0, 0, 0}};
    for (const auto& field : fields)
        segment.insert(segment.end(), field, field + 12);
    segment.resize(segment.size() + 4 + 32, 0);
    return segment;
}

// Offsets inside a file whose MPF segment starts at `segment`.
constexpr std::size_t mpfHeaderIn(std::size_t segment) {
    return segment + 8;
}
constexpr std::size_t mpfEntry(std::size_t segment, int index) {
    return mpfHeaderIn(segment) + 50 + 16 * std::size_t(index);
}

// A motion photo's appended video and an MPF file's secondary image are kept after the stamped image, the
// MPF entries pointing at the secondary image where it now is.
TEST(StampJpeg, DataAfterTheImageIsKeptAndMpfOffsetsFollowIt) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    test::writeJpegFixture(root / "primary.jpg", test::photoLikeImage(160, 120), {});
    test::writeJpegFixture(root / "secondary.jpg", test::photoLikeImage(40, 30, 2), {});
    const Bytes secondary = test::fileBytes(root / "secondary.jpg");
    Bytes video(5000);
    for (std::size_t i = 0; i < video.size(); ++i)
        video[i] = std::uint8_t(i * 7 + 3);

    // The MPF segment right after the start-of-image marker.
    Bytes mpf = test::fileBytes(root / "primary.jpg");
    const Bytes segment = mpfSegment();
    mpf.insert(mpf.begin() + 2, segment.begin(), segment.end());
    const std::size_t primarySize = mpf.size();
    putU32(mpf, mpfEntry(2, 0), 0x030000);
    putU32(mpf, mpfEntry(2, 0) + 4, std::uint32_t(primarySize));
    putU32(mpf, mpfEntry(2, 1), 0x010001);
    putU32(mpf, mpfEntry(2, 1) + 4, std::uint32_t(secondary.size()));
    putU32(mpf, mpfEntry(2, 1) + 8, std::uint32_t(primarySize - mpfHeaderIn(2)));
    mpf.insert(mpf.end(), secondary.begin(), secondary.end());
    test::writeBytes(root / "mpf.jpg", mpf);

    Bytes motion = test::fileBytes(root / "primary.jpg");
    motion.insert(motion.end(), video.begin(), video.end());
    test::writeBytes(root / "motion.jpg", motion);

    // An end of the primary image that does not follow an end-of-image marker is not taken.
    const auto hinted = JpegTrailer::read(root / "motion.jpg", motion.size());
    ASSERT_TRUE(hinted);
    EXPECT_FALSE(hinted->empty());

    QImage overlay(100, 40, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(200, 20, 20, 160));
    for (const char* name : {"motion", "mpf"}) {
        SCOPED_TRACE(name);
        const fs::path input = root / (std::string(name) + ".jpg");
        const auto written = stampPhoto(input, {{overlay, QRectF(10, 60, 100, 40)}},
                                        {root, numberedName(std::string(name) + "-out")});
        ASSERT_TRUE(written) << written.error().describe();
        const Bytes out = test::fileBytes(*written);
        const std::size_t end = primaryImageEnd(out);
        const Bytes trailer(out.begin() + std::ptrdiff_t(end), out.end());
        if (std::string(name) == "motion") {
            EXPECT_EQ(trailer, video);
            continue;
        }
        EXPECT_EQ(trailer, secondary);
        EXPECT_EQ(getU32(out, mpfEntry(2, 0) + 4), end) << "the primary image's size";
        EXPECT_EQ(mpfHeaderIn(2) + getU32(out, mpfEntry(2, 1) + 8), end) << "the secondary image's offset";
        EXPECT_EQ(getU32(out, mpfEntry(2, 1) + 4), secondary.size());
        EXPECT_NE(end, primarySize) << "the fixture does not show a moved offset";
    }
}

void putU16(Bytes& bytes, std::size_t at, unsigned value) {
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

unsigned getU16(const Bytes& bytes, std::size_t at) {
    return bytes[at] | unsigned(bytes[at + 1]) << 8;
}

// An EXIF APP1 payload (little-endian) whose IFD1 holds `thumbnail` as its JPEG thumbnail.
Bytes exifWithThumbnail(const Bytes& thumbnail) {
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    exif.resize(6 + 68, 0);
    const std::size_t tiff = 6;
    putU16(exif, tiff + 8, 1); // IFD0: the orientation
    putU16(exif, tiff + 10, 0x0112);
    putU16(exif, tiff + 12, 3);
    putU32(exif, tiff + 14, 1);
    putU16(exif, tiff + 18, 1);
    putU32(exif, tiff + 22, 26); // then IFD1
    const std::uint32_t fields[3][3] = {
        {0x0103, 3, 6}, {0x0201, 4, 68}, {0x0202, 4, std::uint32_t(thumbnail.size())}};
    putU16(exif, tiff + 26, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = tiff + 28 + 12 * i;
        putU16(exif, at, fields[i][0]);
        putU16(exif, at + 2, fields[i][1]);
        putU32(exif, at + 4, 1);
        putU32(exif, at + 8, fields[i][2]);
    }
    exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
    return exif;
}

// The JPEG thumbnail of a little-endian EXIF payload, found through IFD0's link to IFD1.
Bytes thumbnailOf(const Bytes& exif) {
    const std::size_t tiff = 6;
    const std::size_t ifd0 = tiff + getU32(exif, tiff + 4);
    const std::size_t ifd1 = tiff + getU32(exif, ifd0 + 2 + 12 * getU16(exif, ifd0));
    if (ifd1 == tiff)
        return {};
    std::uint32_t offset = 0, length = 0;
    for (unsigned i = 0; i < getU16(exif, ifd1); ++i) {
        const std::size_t at = ifd1 + 2 + 12 * i;
        if (getU16(exif, at) == 0x0201)
            offset = getU32(exif, at + 8);
        if (getU16(exif, at) == 0x0202)
            length = getU32(exif, at + 8);
    }
    return Bytes(exif.begin() + std::ptrdiff_t(tiff + offset),
                 exif.begin() + std::ptrdiff_t(tiff + offset + length));
}

// File browsers show the EXIF thumbnail: it is made again from the stamped picture, at its size and with
// its quantisation tables. A small photo is decoded at a reduced scale for it; a photo of at least eight
// times the thumbnail's size gives it from the coefficients the stamp reads anyway.
TEST(StampJpeg, TheExifThumbnailShowsTheStamp) {
    for (const int scale : {1, 4}) {
        SCOPED_TRACE(scale);
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        JpegFixture plain;
        plain.richMetadata = false;
        plain.orientation = 0;
        plain.quality = 70;
        const QImage picture = test::photoLikeImage(320 * scale, 240 * scale);
        test::writeJpegFixture(root / "thumbnail.jpg", picture.scaled(160, 120), plain);
        const Bytes oldThumbnail = test::fileBytes(root / "thumbnail.jpg");
        plain.quality = 90;
        test::writeJpegFixture(root / "bare.jpg", picture, plain);
        Bytes jpeg = test::fileBytes(root / "bare.jpg");
        const Bytes exif = exifWithThumbnail(oldThumbnail);
        Bytes segment = {0xFF, 0xE1, std::uint8_t((exif.size() + 2) >> 8), std::uint8_t(exif.size() + 2)};
        segment.insert(segment.end(), exif.begin(), exif.end());
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
        test::writeBytes(root / "in.jpg", jpeg);

        QImage red(200 * scale, 120 * scale, QImage::Format_ARGB32_Premultiplied);
        red.fill(QColor(255, 0, 0));
        const std::vector<OverlayElement> elements = {
            {red, QRectF(0, 120 * scale, 200 * scale, 120 * scale)}};
        const auto written = stampPhoto(root / "in.jpg", elements, {root, numberedName("out")});
        ASSERT_TRUE(written) << written.error().describe();
        // Read ahead (as the command line does for a lone photo), the thumbnail and the file are the same.
        JpegEntropyStamper::readAhead(root / "in.jpg");
        const auto ahead = stampPhoto(root / "in.jpg", elements, {root, numberedName("ahead")});
        ASSERT_TRUE(ahead) << ahead.error().describe();
        EXPECT_EQ(test::fileBytes(*ahead), test::fileBytes(*written));
        const JpegContent output = test::readJpegContent(*written);
        ASSERT_FALSE(output.segments.empty());
        ASSERT_EQ(output.segments[0].marker, 0xE1);
        const Bytes newThumbnail = thumbnailOf(output.segments[0].payload);
        ASSERT_FALSE(newThumbnail.empty()) << "the thumbnail was dropped";
        test::writeBytes(root / "new-thumbnail.jpg", newThumbnail);
        const QImage shown = test::decodePicture(root / "new-thumbnail.jpg");
        const QImage before = test::decodePicture(root / "thumbnail.jpg");
        ASSERT_EQ(shown.size(), QSize(160, 120));
        const QRgb stamped = shown.pixel(50, 90);
        EXPECT_GT(qRed(stamped), 200);
        EXPECT_LT(qGreen(stamped), 60);
        const QRgb untouched = shown.pixel(140, 20), was = before.pixel(140, 20);
        EXPECT_NEAR(qGreen(untouched), qGreen(was), 24) << "the rest of the thumbnail is the picture";
        EXPECT_EQ(test::readJpegContent(root / "new-thumbnail.jpg").quantTables,
                  test::readJpegContent(root / "thumbnail.jpg").quantTables);
    }
}

// A damaged quantisation table with a zero entry: decoders scale that coefficient to 0, and so does the
// stamp, instead of dividing by zero.
TEST(StampJpeg, AZeroInTheQuantisationTableGivesZeroCoefficients) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    JpegFixture fixture;
    fixture.lumaH = fixture.lumaV = 1;
    test::writeJpegFixture(root / "whole.jpg", test::photoLikeImage(64, 64), fixture);
    Bytes jpeg = test::fileBytes(root / "whole.jpg");
    std::size_t dqt = 2;
    while (!(jpeg[dqt] == 0xFF && jpeg[dqt + 1] == 0xDB))
        ++dqt;
    jpeg[dqt + 6] = 0; // the luma table's second value in zigzag order: natural index 1
    test::writeBytes(root / "in.jpg", jpeg);

    QImage overlay(32, 32, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(30, 200, 90, 180));
    const auto written =
        stampPhoto(root / "in.jpg", {{overlay, QRectF(0, 0, 32, 32)}}, {root, numberedName("out")});
    ASSERT_TRUE(written) << written.error().describe();
    const JpegContent output = test::readJpegContent(*written);
    ASSERT_EQ(output.quantTables[0][1], 0);
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx)
            EXPECT_EQ(output.components[0].block(bx, by)[1], 0) << "block " << bx << "," << by;
}

// The scan's data from its start, up to the marker that ends it.
Bytes scanData(const Bytes& jpeg) {
    std::size_t at = 2;
    while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA))
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    std::size_t end = at;
    while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00))
        ++end;
    return Bytes(jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(end));
}

// A baseline photo keeps its own Huffman tables, even custom ones, and the coded data of the rows above the
// stamp byte for byte.
TEST(StampJpeg, ABaselinePhotoKeepsItsTablesAndTheDataAboveTheStamp) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    JpegFixture fixture;
    fixture.longCommonCodes = true;
    test::writeJpegFixture(root / "in.jpg", test::photoLikeImage(320, 240), fixture);
    const auto written =
        stampPhoto(root / "in.jpg", {{stampOverlay(QSize(120, 40)), QRectF(20, 180, 120, 40)}},
                   {root, numberedName("out")});
    ASSERT_TRUE(written) << written.error().describe();

    const Bytes source = test::fileBytes(root / "in.jpg"), stamped = test::fileBytes(*written);
    const auto huffmanTables = [](const Bytes& jpeg) {
        Bytes tables;
        for (std::size_t at = 2; jpeg[at + 1] != 0xDA;
             at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]))
            if (jpeg[at + 1] == 0xC4)
                tables.insert(tables.end(), jpeg.begin() + std::ptrdiff_t(at),
                              jpeg.begin() +
                                  std::ptrdiff_t(at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3])));
        return tables;
    };
    EXPECT_EQ(huffmanTables(stamped), huffmanTables(source));
    const Bytes before = scanData(source), after = scanData(stamped);
    // The stamp starts in the twelfth of fifteen MCU rows.
    const std::size_t above = before.size() * 11 / 15 * 9 / 10;
    ASSERT_GT(after.size(), above);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(above), after.begin()));
    EXPECT_NE(after, before);
}

// Where the entropy-coded data starts: just past the start-of-scan segment.
std::size_t scanStart(const Bytes& jpeg) {
    std::size_t at = 2;
    while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA))
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    return at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
}

// A photo with restart markers whose third interval was cut short, far from the stamp, is stamped with its
// damaged data as it was and a note that says so; a whole photo gets no note, and the same damage under the
// stamp is refused.
TEST(StampJpeg, DamageAwayFromTheStampIsKeptAndNoted) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    JpegFixture fixture;
    fixture.restartInterval = 4;
    test::writeJpegFixture(root / "whole.jpg", test::photoLikeImage(320, 240, 4), fixture);
    const Bytes whole = test::fileBytes(root / "whole.jpg");
    std::vector<std::size_t> markers;
    for (std::size_t i = scanStart(whole); i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] >= 0xD0 && whole[i + 1] <= 0xD7)
            markers.push_back(i);
    ASSERT_GT(markers.size(), 3u);
    // Half of the third interval's data goes.
    const std::size_t cut = (markers[1] + 2 + markers[2]) / 2;
    Bytes damaged = whole;
    damaged.erase(damaged.begin() + std::ptrdiff_t(cut), damaged.begin() + std::ptrdiff_t(markers[2]));
    test::writeBytes(root / "damaged.jpg", damaged);
    // The data up to and with the damaged interval's marker.
    const Bytes damagedData(damaged.begin() + std::ptrdiff_t(scanStart(damaged)),
                            damaged.begin() + std::ptrdiff_t(cut + 2));

    const struct {
        const char* input;
        QRectF frame;
        bool stamped, noted;
    } cases[] = {
        {"whole.jpg", QRectF(20, 180, 120, 40), true, false},
        {"damaged.jpg", QRectF(20, 180, 120, 40), true, true},
        {"damaged.jpg", QRectF(20, 2, 280, 20), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.stamped ? ", stamped below" : ", stamped over the damage"));
        std::vector<std::string> notes;
        PhotoStampOptions options;
        options.note = [&notes](const std::string& note) { notes.push_back(note); };
        fs::create_directory(root / "out");
        const auto written = stampPhoto(root / c.input, {{stampOverlay(QSize(120, 40)), c.frame}},
                                        {root / "out", numberedName("out")}, options);
        ASSERT_EQ(bool(written), c.stamped) << (written ? written->string() : written.error().describe());
        ASSERT_EQ(notes.size(), c.noted ? 1u : 0u);
        if (c.noted) {
            EXPECT_NE(notes[0].find("damaged.jpg: the photo was already damaged"), std::string::npos)
                << notes[0];
            const Bytes stamped = test::fileBytes(*written);
            const std::size_t start = scanStart(stamped);
            ASSERT_GE(stamped.size(), start + damagedData.size());
            EXPECT_TRUE(
                std::equal(damagedData.begin(), damagedData.end(), stamped.begin() + std::ptrdiff_t(start)))
                << "the damaged data was not kept as it was";
        }
        fs::remove_all(root / "out");
    }
}

class OrientationTest : public testing::TestWithParam<int> {
protected:
    QTemporaryDir dir;
    fs::path root() const { return dir.path().toStdString(); }
};

// The stamp is framed at the displayed bottom-left; whatever the orientation, a viewer that applies it shows
// the stamp there and the rest of the picture as before.
TEST_P(OrientationTest, StampShowsAtTheDisplayedBottomLeft) {
    const int orientation = GetParam();
    const QSize stored(240, 144);
    const fs::path input = root() / "in.jpg";
    JpegFixture fixture;
    fixture.orientation = orientation;
    test::writeJpegFixture(input, test::photoLikeImage(stored.width(), stored.height(), orientation),
                           fixture);

    const auto info = probePhoto(input);
    ASSERT_TRUE(info) << info.error().describe();
    EXPECT_EQ(info->orientation, orientation);
    EXPECT_EQ(info->storedSize, stored);
    EXPECT_EQ(info->format, "jpeg");
    const QSize shown = info->displaySize;
    EXPECT_EQ(shown, orientation >= 5 ? stored.transposed() : stored);

    // Blue with a red top-left quarter: a stamp that is mirrored or turned shows its red elsewhere.
    QImage overlay(48, 24, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(0, 0, 255));
    QPainter(&overlay).fillRect(0, 0, 24, 12, QColor(255, 0, 0));
    const QRect frame(8, shown.height() - 8 - 24, 48, 24);
    const auto written = stampPhoto(input, {{overlay, QRectF(frame)}}, {root(), numberedName("out")});
    ASSERT_TRUE(written) << written.error().describe();

    const QImage before = test::decodePicture(input, true);
    const QImage after = test::decodePicture(*written, true);
    ASSERT_EQ(after.size(), shown);
    const QPoint quarter(12, 6);
    for (const QPoint offset : {QPoint(0, 0), QPoint(24, 0), QPoint(0, 12), QPoint(24, 12)}) {
        const QRgb centre = after.pixel(frame.topLeft() + offset + quarter);
        const bool red = offset.isNull();
        EXPECT_GT(red ? qRed(centre) : qBlue(centre), 200)
            << "quarter at " << offset.x() << "," << offset.y();
        EXPECT_LT(red ? qBlue(centre) : qRed(centre), 60) << "quarter at " << offset.x() << "," << offset.y();
        EXPECT_LT(qGreen(centre), 60);
    }
    // The mirror images of the frame in the other three corners are untouched.
    for (const QPoint p :
         {QPoint(shown.width() - 1 - frame.center().x(), frame.center().y()),
          QPoint(frame.center().x(), shown.height() - 1 - frame.center().y()),
          QPoint(shown.width() - 1 - frame.center().x(), shown.height() - 1 - frame.center().y())})
        EXPECT_EQ(after.pixel(p), before.pixel(p)) << "at " << p.x() << "," << p.y();
    EXPECT_EQ(test::readJpegContent(*written).segments, test::readJpegContent(input).segments);
}

INSTANTIATE_TEST_SUITE_P(AllEight, OrientationTest, testing::Range(1, 9));

TEST(StampJpeg, OrientationSixPutsTheStampAtTheStoredBottomRight) {
    // Orientation 6 shows the stored picture turned 90° clockwise: the displayed bottom-left corner is the
    // stored bottom-right, and the overlay's top edge lies along the left side of its stored rectangle.
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    JpegFixture fixture;
    fixture.orientation = 6;
    test::writeJpegFixture(root / "in.jpg", test::photoLikeImage(200, 120), fixture);
    QImage overlay(40, 20, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(0, 255, 0));
    // Red top rows mark which way the overlay is turned.
    QPainter(&overlay).fillRect(0, 0, 40, 4, QColor(255, 0, 0));
    const auto written =
        stampPhoto(root / "in.jpg", {{overlay, QRectF(0, 200 - 20, 40, 20)}}, {root, numberedName("out")});
    ASSERT_TRUE(written) << written.error().describe();
    const QImage stored = test::decodePicture(*written, false);
    EXPECT_EQ(ExifOrientation::displayedToStored(QRect(0, 180, 40, 20), QSize(200, 120), 6),
              QRect(180, 80, 20, 40));
    EXPECT_GT(qGreen(stored.pixel(192, 100)), 200);
    EXPECT_LT(qRed(stored.pixel(192, 100)), 60);
    EXPECT_GT(qRed(stored.pixel(181, 100)), 200) << "the overlay's top edge belongs on the left";
    EXPECT_LT(qGreen(stored.pixel(20, 20)), 200) << "the stored top-left is not stamped";
}

} // namespace
} // namespace qm
