#include "media/exif_orientation.h"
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

    QImage blue(48, 24, QImage::Format_ARGB32_Premultiplied);
    blue.fill(QColor(0, 0, 255));
    const QRect frame(8, shown.height() - 8 - 24, 48, 24);
    const auto written = stampPhoto(input, {{blue, QRectF(frame)}}, {root(), numberedName("out")});
    ASSERT_TRUE(written) << written.error().describe();

    const QImage before = test::decodePicture(input, true);
    const QImage after = test::decodePicture(*written, true);
    ASSERT_EQ(after.size(), shown);
    const QRgb centre = after.pixel(frame.center());
    EXPECT_GT(qBlue(centre), 220);
    EXPECT_LT(qRed(centre), 40);
    EXPECT_LT(qGreen(centre), 40);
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
