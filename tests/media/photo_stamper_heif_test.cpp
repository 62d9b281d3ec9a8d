#include "media/exif_orientation.h"
#include "media/heif_reader.h"
#include "media/heif_stamper.h"
#include "media/heif_transforms.h"
#include "media/photo_stamper.h"
#include "support/heif_fixtures.h"
#include "support/photo_fixtures.h"

#include <QImageReader>
#include <QProcess>
#include <QRgba64>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

namespace fs = std::filesystem;

const char* xmpPacket =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/heic\"/></rdf:RDF></x:xmpmeta>";

std::vector<std::uint8_t> bytesOf(const char* text) {
    return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

// A photo-like picture; for 10 bits with detail below the 8-bit steps (a slow ramp added in 16 bits).
QImage sourcePicture(int width, int height, int bitDepth) {
    const QImage photo = test::photoLikeImage(width, height);
    if (bitDepth == 8)
        return photo;
    QImage deep = photo.convertToFormat(QImage::Format_RGBX64);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgba64*>(deep.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int ramp = (x * 61 + y * 37) % 256;
            auto add = [ramp](std::uint16_t v) {
                return std::uint16_t(std::min(65535, int(v) * 3 / 4 + ramp * 40));
            };
            row[x] = QRgba64::fromRgba64(add(row[x].red()), add(row[x].green()), add(row[x].blue()), 65535);
        }
    }
    return deep;
}

// PSNR of the colour channels over every pixel outside `excluded`, at the images' own depth.
double psnrOutside(const QImage& a, const QImage& b, const QRect& excluded) {
    const bool deep = a.depth() == 64;
    const double peak = deep ? 65535.0 : 255.0;
    double sum = 0;
    std::size_t count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (excluded.contains(x, y))
                continue;
            const QRgba64 p = a.pixelColor(x, y).rgba64(), q = b.pixelColor(x, y).rgba64();
            const double scale = deep ? 1.0 : 1.0 / 257.0;
            for (const double d :
                 {(double(p.red()) - q.red()) * scale, (double(p.green()) - q.green()) * scale,
                  (double(p.blue()) - q.blue()) * scale}) {
                sum += d * d;
                ++count;
            }
        }
    const double mse = sum / double(std::max<std::size_t>(count, 1));
    return mse == 0 ? 99.0 : 10 * std::log10(peak * peak / mse);
}

QImage opaqueOverlay(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

int heifInfo(const fs::path& file) {
    QProcess process;
    process.start("heif-info", {QString::fromStdString(file.string())});
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class HeifTest : public testing::Test {
protected:
    void SetUp() override {
        root = dir.path().toStdString();
        fs::create_directory(root / "out");
    }
    PhotoDestination out() const { return {root / "out", numberedName("stamped")}; }

    QTemporaryDir dir;
    fs::path root;
};

struct HeifCase {
    const char* name;
    bool avif;
    int bitDepth;
    int orientation;
    int gridTile; ///< 0: one coded picture
    int writtenDepth;
};

class HeifRoundTripTest : public HeifTest, public testing::WithParamInterface<HeifCase> {};

// The stamp lands at the displayed bottom-left whatever the stored grid's transforms, the result is the same
// format, depth, transforms and metadata, heif-info reads it, its size is near the original's, and the rest
// of the picture keeps to the codec's noise.
TEST_P(HeifRoundTripTest, StampsAtTheDisplayedCornerAndKeepsTheRest) {
    const HeifCase& c = GetParam();
    const QSize stored(c.gridTile ? 300 : 256, c.gridTile ? 200 : 160);
    test::HeifFixture fixture;
    fixture.avif = c.avif;
    fixture.bitDepth = c.bitDepth;
    fixture.orientation = c.orientation;
    fixture.exif = test::exifPayload(c.orientation);
    fixture.icc = test::srgbProfile();
    if (!c.gridTile)
        fixture.xmp = bytesOf(xmpPacket);
    fixture.quality = 90;
    fixture.thumbnail = c.gridTile || (c.avif && c.bitDepth > 8) ? 0 : 64;
    const fs::path input = root / (std::string("in.") + (c.avif ? "avif" : "heic"));
    const QImage picture = sourcePicture(stored.width(), stored.height(), c.bitDepth);
    if (c.gridTile)
        test::writeHeifGridFixture(input, picture, c.gridTile, fixture);
    else
        test::writeHeifFixture(input, picture, fixture);
    ASSERT_FALSE(HasFailure());

    const auto info = probePhoto(input);
    ASSERT_TRUE(info) << info.error().describe();
    EXPECT_EQ(info->orientation, c.orientation);
    EXPECT_EQ(info->storedSize, stored);
    const QSize shown = ExifOrientation::displayedSize(stored, c.orientation);
    EXPECT_EQ(info->displaySize, shown);
    EXPECT_EQ(info->format, c.avif ? "avif" : "heic");

    const QRect stamp(0, shown.height() - 24, 48, 24);
    const auto written =
        stampPhoto(input, {{opaqueOverlay(stamp.size(), QColor(0, 0, 255)), QRectF(stamp)}}, out());
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(written->extension(), c.avif ? ".avif" : ".heic");
    EXPECT_EQ(heifInfo(*written), 0);
    const double ratio = double(fs::file_size(*written)) / double(fs::file_size(input));
    EXPECT_GT(ratio, 0.85);
    EXPECT_LT(ratio, 1.15);

    auto before = HeifReader::open(input, 1'000'000);
    auto after = HeifReader::open(*written, 1'000'000);
    ASSERT_TRUE(before && after);
    EXPECT_EQ((*after)->codec(), c.avif ? HeifCodec::Av1 : HeifCodec::Hevc);
    EXPECT_EQ((*after)->bitDepth(), c.writtenDepth);
    EXPECT_EQ((*after)->orientation(), c.orientation);
    EXPECT_EQ((*after)->storedSize(), stored);
    EXPECT_EQ((*after)->exif(), (*before)->exif());
    EXPECT_FALSE((*after)->exif().empty());
    EXPECT_EQ((*after)->iccProfile(), fixture.icc);
    EXPECT_EQ((*after)->xmp(), fixture.xmp);
    EXPECT_EQ((*after)->thumbnailSide() > 0, fixture.thumbnail > 0);

    const QImage original = test::decodeHeifDisplayed(input);
    const QImage stamped = test::decodeHeifDisplayed(*written);
    ASSERT_EQ(original.size(), shown);
    ASSERT_EQ(stamped.size(), shown);
    ASSERT_EQ(stamped.depth(), c.writtenDepth > 8 ? 64 : 32);
    const QColor middle = stamped.pixelColor(stamp.center());
    EXPECT_LT(middle.red(), 24);
    EXPECT_LT(middle.green(), 24);
    EXPECT_GT(middle.blue(), 230);
    // Nowhere else is the stamp: not at the other corners it would reach with a wrong transform.
    for (const QPoint corner : {QPoint(stamp.center().x(), stamp.height() / 2),
                                QPoint(shown.width() - 1 - stamp.width() / 2, stamp.center().y())})
        EXPECT_LT(stamped.pixelColor(corner).blue() - stamped.pixelColor(corner).red(), 200)
            << corner.x() << "," << corner.y();
    EXPECT_GE(psnrOutside(stamped, original, stamp.adjusted(-4, -4, 4, 4)), 45.0);
    if (c.bitDepth > 8) {
        // Ten bits came through: samples between the 8-bit steps are there.
        int between = 0;
        for (int y = 0; y < stamped.height(); ++y)
            for (int x = 0; x < stamped.width(); ++x)
                between += (stamped.pixelColor(x, y).rgba64().green() >> 6) % 4 != 0;
        EXPECT_GT(between, stamped.width() * stamped.height() / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HeifRoundTripTest,
                         testing::Values(HeifCase{"Heic8Upright", false, 8, 1, 0, 8},
                                         HeifCase{"Heic10Rotated90", false, 10, 6, 0, 10},
                                         HeifCase{"HeicMirrored", false, 8, 2, 0, 8},
                                         HeifCase{"HeicGridRotated90", false, 8, 6, 64, 8},
                                         HeifCase{"HeicGridMirroredAndTurned", false, 8, 7, 64, 8},
                                         HeifCase{"Avif8Rotated270", true, 8, 8, 0, 8},
                                         // libheif 1.15 writes 10-bit AV1 with 12 bits (see HeifWriter).
                                         HeifCase{"Avif10Upright", true, 10, 1, 0, 12}),
                         [](const testing::TestParamInfo<HeifCase>& info) { return info.param.name; });

// The transforms read from the file are the ones libheif applies: the stored grid shown with the orientation
// read is libheif's displayed picture, pixel for pixel, for each of the eight.
TEST_F(HeifTest, TransformsReadAreThoseLibheifApplies) {
    const QImage picture = test::photoLikeImage(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const fs::path file = root / ("o" + std::to_string(orientation) + ".heic");
        test::HeifFixture fixture;
        fixture.orientation = orientation;
        test::writeHeifFixture(file, picture, fixture);
        const auto transforms = HeifTransforms::read(file);
        ASSERT_TRUE(transforms) << transforms.error().describe();
        EXPECT_EQ(transforms->orientation, orientation);
        auto reader = HeifReader::open(file, 1'000'000);
        ASSERT_TRUE(reader);
        const auto grid = (*reader)->decode();
        ASSERT_TRUE(grid);
        const QImage shown = test::decodeHeifDisplayed(file);
        ASSERT_EQ(shown.size(), ExifOrientation::displayedSize(grid->size(), orientation));
        for (int y = 0; y < grid->height(); ++y)
            for (int x = 0; x < grid->width(); ++x) {
                const QPoint d = ExifOrientation::storedToDisplayed(QPoint(x, y), grid->size(), orientation);
                ASSERT_EQ(grid->pixel(x, y), shown.pixel(d))
                    << "orientation " << orientation << " at " << x << "," << y;
            }
    }
}

TEST_F(HeifTest, GridTilesComeTogetherInPlace) {
    const QImage picture = test::photoLikeImage(300, 200);
    test::HeifFixture fixture;
    fixture.quality = 90;
    test::writeHeifGridFixture(root / "grid.heic", picture, 64, fixture);
    auto reader = HeifReader::open(root / "grid.heic", 1'000'000);
    ASSERT_TRUE(reader) << reader.error().describe();
    const auto decoded = (*reader)->decode();
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), picture.size());
    // A tile out of place or a wrong crop of the last row and column would cost far more than the codec.
    EXPECT_GE(test::psnr(decoded->convertToFormat(QImage::Format_RGB32), picture, picture.rect()), 32.0);
    for (const QRect tile : {QRect(256, 192, 44, 8), QRect(0, 0, 64, 64), QRect(128, 64, 64, 64)})
        EXPECT_GE(test::psnr(decoded->convertToFormat(QImage::Format_RGB32), picture, tile), 30.0)
            << tile.x() << "," << tile.y();
}

// libheif cannot write depth images: the stamped file leaves the grid's depth image out and says so.
TEST_F(HeifTest, ADepthImageThatCannotBeCarriedIsLeftOutWithANote) {
    test::HeifFixture fixture;
    fixture.depth = true;
    test::writeHeifGridFixture(root / "portrait.heic", test::photoLikeImage(192, 128), 64, fixture);
    auto before = HeifReader::open(root / "portrait.heic", 1'000'000);
    ASSERT_TRUE(before) << before.error().describe();
    ASSERT_EQ((*before)->depthImages(), 1);
    std::vector<std::string> notes;
    PhotoStampOptions options;
    options.note = [&](const std::string& note) { notes.push_back(note); };
    const auto written =
        stampPhoto(root / "portrait.heic", {{opaqueOverlay({20, 10}, Qt::blue), QRectF(0, 118, 20, 10)}},
                   out(), options);
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(heifInfo(*written), 0);
    auto after = HeifReader::open(*written, 1'000'000);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)->depthImages(), 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "portrait.heic: its depth image was left out (libheif cannot write depth images)");
}

// Probing reads the structure only: a file whose coded data is zeroed still gives its size and orientation,
// and only stamping, which decodes, finds the damage (and leaves nothing behind).
TEST_F(HeifTest, ProbeDecodesNothingAndDamagedDataIsRefusedWithNoFile) {
    test::HeifFixture fixture;
    fixture.orientation = 6;
    test::writeHeifFixture(root / "in.heic", test::photoLikeImage(128, 96), fixture);
    std::vector<std::uint8_t> bytes = test::fileBytes(root / "in.heic");
    const auto mdat = std::search(bytes.begin(), bytes.end(), std::begin("mdat"), std::end("mdat") - 1);
    ASSERT_NE(mdat, bytes.end());
    std::fill(mdat + 4, bytes.end(), std::uint8_t(0));
    test::writeBytes(root / "zeroed.heic", bytes);

    const auto info = probePhoto(root / "zeroed.heic");
    ASSERT_TRUE(info) << info.error().describe();
    EXPECT_EQ(info->displaySize, QSize(96, 128));
    const auto stamped =
        stampPhoto(root / "zeroed.heic", {{opaqueOverlay({10, 10}, Qt::blue), QRectF(0, 0, 10, 10)}}, out());
    ASSERT_FALSE(stamped);
    EXPECT_EQ(stamped.error().code, ErrorCode::Corrupt);
    EXPECT_TRUE(test::folderEntries(root / "out").empty());
}

TEST_F(HeifTest, TruncatedAndHugeFilesAreRefusedWithNoFile) {
    test::writeHeifFixture(root / "in.heic", test::photoLikeImage(128, 96), {});
    const std::vector<std::uint8_t> bytes = test::fileBytes(root / "in.heic");
    test::writeBytes(
        root / "truncated.heic",
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * 2 / 3)));
    // The same file whose header claims 100000 × 100000 pixels.
    std::vector<std::uint8_t> huge = bytes;
    const auto ispe = std::search(huge.begin(), huge.end(), std::begin("ispe"), std::end("ispe") - 1);
    ASSERT_NE(ispe, huge.end());
    const std::uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::copy(side, side + 4, ispe + 8);
    std::copy(side, side + 4, ispe + 12);
    test::writeBytes(root / "huge.heic", huge);

    for (const auto& [name, code] :
         {std::pair{"truncated.heic", ErrorCode::Corrupt}, std::pair{"huge.heic", ErrorCode::TooLarge}}) {
        SCOPED_TRACE(name);
        const auto probed = probePhoto(root / name);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().code, code) << probed.error().describe();
        const auto stamped =
            stampPhoto(root / name, {{opaqueOverlay({10, 10}, Qt::blue), QRectF(0, 0, 10, 10)}}, out());
        ASSERT_FALSE(stamped);
        EXPECT_EQ(stamped.error().code, code) << stamped.error().describe();
        EXPECT_TRUE(test::folderEntries(root / "out").empty());
    }
}

// Without an encoder for the format the photo is saved as a JPEG that shows the same way (its EXIF takes the
// transforms), with its metadata and profile, and the caller is told.
TEST_F(HeifTest, WithoutAnEncoderItFallsBackToJpegAndSaysSo) {
    test::HeifFixture fixture;
    fixture.orientation = 6;
    fixture.exif = test::exifPayload(1);
    fixture.icc = test::srgbProfile();
    fixture.xmp = bytesOf(xmpPacket);
    test::writeHeifFixture(root / "in.heic", test::photoLikeImage(128, 96), fixture);
    std::vector<std::string> notes;
    PhotoStampOptions options;
    options.note = [&](const std::string& note) { notes.push_back(note); };
    const QRect stamp(0, 128 - 20, 40, 20);
    const auto written =
        stampHeif(root / "in.heic", {{opaqueOverlay(stamp.size(), QColor(0, 0, 255)), QRectF(stamp)}}, out(),
                  options, [](HeifCodec) { return false; });
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(written->extension(), ".jpg");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("JPEG (quality 92)"), std::string::npos) << notes[0];

    const QImage shown = test::decodePicture(*written, true);
    ASSERT_EQ(shown.size(), QSize(96, 128));
    const QColor middle = shown.pixelColor(stamp.center());
    EXPECT_GT(middle.blue(), 220);
    EXPECT_LT(middle.red(), 40);
    const auto image = Exiv2::ImageFactory::open(written->string());
    image->readMetadata();
    EXPECT_EQ(image->exifData()["Exif.Image.Orientation"].toLong(), 6);
    EXPECT_EQ(image->exifData()["Exif.Image.Make"].toString(), "Quillmark Test Camera");
    EXPECT_FALSE(image->xmpPacket().empty());
    EXPECT_TRUE(image->iccProfileDefined());
}

} // namespace
} // namespace qm
