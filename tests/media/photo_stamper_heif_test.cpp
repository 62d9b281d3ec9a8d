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
    EXPECT_GT(ratio, 0.8);
    // Written deeper than the source (see HeifWriter::writableDepth), each sample holds two more bits at the
    // quality the source's size points to.
    EXPECT_LT(ratio, c.writtenDepth > c.bitDepth ? 2.0 : 1.25);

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

int heifConvert(const fs::path& file, const fs::path& to) {
    QProcess process;
    process.start("heif-convert",
                  {QString::fromStdString(file.string()), QString::fromStdString(to.string())});
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

struct GridCase {
    const char* name;
    int orientation;
    QRect stamp; ///< in displayed pixels
    bool avif = false;
};

class HeifGridTest : public HeifTest, public testing::WithParamInterface<GridCase> {};

// A phone-style grid is stamped in place: the tiles under the stamp are coded again, every other tile's
// data, the EXIF and the depth image are the source's bytes, the thumbnail is made again with the stamp,
// and libheif's own tools read the result.
TEST_P(HeifGridTest, OnlyTheTilesUnderTheStampChange) {
    const GridCase& c = GetParam();
    const QSize stored(320, 256);
    constexpr int tile = 64;
    test::HeifFixture fixture;
    fixture.orientation = c.orientation;
    fixture.exif = test::exifPayload(c.orientation);
    fixture.icc = test::srgbProfile();
    // libheif finds depth images by the HEVC auxiliary type only.
    fixture.depth = !c.avif;
    fixture.avif = c.avif;
    fixture.thumbnail = 80;
    fixture.quality = 85;
    const QImage picture = test::photoLikeImage(stored.width(), stored.height());
    const fs::path input = root / (c.avif ? "in.avif" : "in.heic");
    test::writeHeifGridFixture(input, picture, tile, fixture);
    ASSERT_FALSE(HasFailure());

    const auto written =
        stampPhoto(input, {{opaqueOverlay(c.stamp.size(), QColor(0, 0, 255)), QRectF(c.stamp)}}, out());
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(written->extension(), c.avif ? ".avif" : ".heic");
    EXPECT_EQ(heifInfo(*written), 0);
    EXPECT_EQ(heifConvert(*written, root / "converted.png"), 0);

    const test::HeifItems before = test::heifItems(input);
    const test::HeifItems after = test::heifItems(*written);
    EXPECT_EQ(after.types, before.types) << "every item is kept";
    const QRect storedStamp = ExifOrientation::displayedToStored(c.stamp, stored, c.orientation);
    const int columns = stored.width() / tile;
    std::vector<QRect> touched;
    for (std::uint32_t item = 1; item <= 20; ++item) {
        const QRect area(int(item - 1) % columns * tile, int(item - 1) / columns * tile, tile, tile);
        ASSERT_TRUE(after.data.count(item)) << item;
        if (area.intersects(storedStamp)) {
            touched.push_back(area);
            EXPECT_NE(after.data.at(item), before.data.at(item)) << "tile " << item << " is under the stamp";
        } else {
            EXPECT_EQ(after.data.at(item), before.data.at(item))
                << "tile " << item << " is not under the stamp";
        }
    }
    EXPECT_FALSE(touched.empty());
    const std::uint32_t exifItem = 22, depthItem = 23, thumbnailItem = 24;
    EXPECT_EQ(after.data.at(exifItem), before.data.at(exifItem));
    if (fixture.depth)
        EXPECT_EQ(after.data.at(depthItem), before.data.at(depthItem));
    EXPECT_NE(after.data.at(thumbnailItem), before.data.at(thumbnailItem)) << "the thumbnail shows the stamp";

    auto reader = HeifReader::open(*written, 1'000'000);
    ASSERT_TRUE(reader) << reader.error().describe();
    EXPECT_EQ((*reader)->orientation(), c.orientation);
    EXPECT_EQ((*reader)->depthImages(), fixture.depth ? 1 : 0);
    EXPECT_EQ((*reader)->codec(), c.avif ? HeifCodec::Av1 : HeifCodec::Hevc);
    EXPECT_EQ((*reader)->iccProfile(), fixture.icc);
    EXPECT_FALSE((*reader)->exif().empty());

    // Stored pixels: the stamp is there; away from the re-coded tiles every pixel is the source's.
    auto source = HeifReader::open(input, 1'000'000);
    ASSERT_TRUE(source);
    const auto original = (*source)->decode();
    const auto stamped = (*reader)->decode();
    ASSERT_TRUE(original && stamped);
    const QColor middle = stamped->pixelColor(storedStamp.center());
    EXPECT_LT(middle.red(), 24);
    EXPECT_GT(middle.blue(), 230);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            const bool near = std::any_of(touched.begin(), touched.end(), [&](const QRect& area) {
                return area.adjusted(-2, -2, 2, 2).contains(x, y);
            });
            if (!near)
                ASSERT_EQ(stamped->pixel(x, y), original->pixel(x, y)) << "at " << x << "," << y;
        }
    EXPECT_GE(psnrOutside(*stamped, *original, storedStamp.adjusted(-4, -4, 4, 4)), 40.0);

    // The thumbnail shows the stamp where the picture does, at its scale.
    const auto small = (*reader)->decodeDisplayed(QSize(80, 80));
    ASSERT_TRUE(small) << small.error().describe();
    const QSize shown = ExifOrientation::displayedSize(stored, c.orientation);
    ASSERT_EQ(small->size(), shown.scaled(80, 80, Qt::KeepAspectRatio));
    const QPointF centre(c.stamp.center().x() * double(small->width()) / shown.width(),
                         c.stamp.center().y() * double(small->height()) / shown.height());
    EXPECT_GT(small->pixelColor(centre.toPoint()).blue(), 200);
    EXPECT_LT(small->pixelColor(centre.toPoint()).red(), 60);
}

INSTANTIATE_TEST_SUITE_P(Grids, HeifGridTest,
                         testing::Values(GridCase{"UprightInOneTile", 1, QRect(8, 256 - 40, 40, 24)},
                                         GridCase{"UprightAcrossFourTiles", 1, QRect(40, 100, 60, 40)},
                                         GridCase{"Rotated90AtTheBottomLeft", 6, QRect(0, 320 - 24, 48, 24)},
                                         GridCase{"MirroredAndTurned", 7, QRect(0, 320 - 24, 100, 24)},
                                         GridCase{"AvifRotated90", 6, QRect(0, 320 - 24, 48, 24), true}),
                         [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });

// Tiles away from the stamp are not decoded, but damage that shows without decoding is found there too:
// such a picture is refused as the whole picture's decode would refuse it, instead of being carried on.
TEST_F(HeifTest, DamagedTilesAwayFromTheStampAreRefused) {
    test::HeifFixture fixture;
    test::writeHeifGridFixture(root / "grid.heic", test::photoLikeImage(320, 256), 64, fixture);
    const std::vector<std::uint8_t> bytes = test::fileBytes(root / "grid.heic");
    const auto find = [&](const char* type) {
        return std::size_t(std::search(bytes.begin(), bytes.end(), type, type + 4) - bytes.begin());
    };
    // The first tile's configuration: its luma bit depth 17 bytes into the payload.
    std::vector<std::uint8_t> deeper = bytes;
    deeper[find("hvcC") + 4 + 17] = 0xFA;
    // The first tile's data (its offset is the first location's, 16 bytes into the iloc payload): a first
    // NAL unit longer than the data.
    std::vector<std::uint8_t> overlong = bytes;
    const std::size_t ilocOffset = find("iloc") + 4 + 16;
    const std::size_t tileData = std::size_t(bytes[ilocOffset]) << 24 |
                                 std::size_t(bytes[ilocOffset + 1]) << 16 |
                                 std::size_t(bytes[ilocOffset + 2]) << 8 | bytes[ilocOffset + 3];
    overlong[tileData] = 0x7F;
    for (const auto& [name, file] : {std::pair{"a tile of another bit depth", deeper},
                                     std::pair{"a tile whose NAL unit runs past its data", overlong}}) {
        SCOPED_TRACE(name);
        test::writeBytes(root / "damaged.heic", file);
        // The stamp is in the last row of tiles, far from the first.
        const auto written = stampPhoto(
            root / "damaged.heic", {{opaqueOverlay({40, 20}, Qt::blue), QRectF(250, 230, 40, 20)}}, out());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, ErrorCode::Corrupt) << written.error().describe();
        EXPECT_TRUE(test::folderEntries(root / "out").empty());
    }
}

// A thumbnail that cannot be coded again (here one whose configuration says monochrome) is kept as it was,
// and the person is told that it shows the picture without the stamp.
TEST_F(HeifTest, AThumbnailThatCannotBeCodedAgainIsKeptWithANote) {
    test::HeifFixture fixture;
    fixture.thumbnail = 40;
    test::writeHeifGridFixture(root / "grid.heic", test::photoLikeImage(128, 128), 64, fixture);
    std::vector<std::uint8_t> bytes = test::fileBytes(root / "grid.heic");
    // The thumbnail's hvcC is the file's last; its chroma format 16 bytes into the payload.
    const auto hvcC = std::find_end(bytes.begin(), bytes.end(), "hvcC", "hvcC" + 4);
    ASSERT_NE(hvcC, bytes.end());
    hvcC[4 + 16] = 0xFC;
    test::writeBytes(root / "grid.heic", bytes);
    std::vector<std::string> notes;
    PhotoStampOptions options;
    options.note = [&](const std::string& note) { notes.push_back(note); };
    const auto written = stampPhoto(
        root / "grid.heic", {{opaqueOverlay({20, 10}, Qt::blue), QRectF(0, 118, 20, 10)}}, out(), options);
    ASSERT_TRUE(written) << written.error().describe();
    const std::uint32_t thumbnailItem = 4 + 4;
    EXPECT_EQ(test::heifItems(*written).data.at(thumbnailItem),
              test::heifItems(root / "grid.heic").data.at(thumbnailItem));
    EXPECT_EQ(
        notes,
        std::vector<std::string>{
            "grid.heic: its thumbnail was kept without the stamp (a kind this program cannot code again)"});
}

// A grid that repeats one tile decodes to far more pixels than its few kilobytes of coded data: what the
// stamp needs is decoded, and a decode beyond the stated bound is refused before anything is decoded.
TEST_F(HeifTest, RepeatedTileGridsCostOnlyWhatTheStampNeeds) {
    // 9 × 9 tiles of 512: 21 megapixels, above what is decoded freely, from a single flat tile.
    QImage flat(9 * 512, 9 * 512, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    const QImage mark = opaqueOverlay(QSize(10, 10), Qt::blue);
    const std::vector<OverlayElement> inOneTile{{mark, QRectF(10, 4560, 10, 10)}};
    std::vector<OverlayElement> onEveryTile;
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column)
            onEveryTile.push_back({mark, QRectF(column * 512 + 5, row * 512 + 5, 10, 10)});
    const struct {
        const char* name;
        test::HeifFixture::Repeat repeat;
        const std::vector<OverlayElement>& elements;
        std::optional<ErrorCode> refused;
    } cases[] = {
        {"distinct items, a stamp in one tile", test::HeifFixture::Repeat::SameData, inOneTile, std::nullopt},
        {"distinct items, a mark on every tile", test::HeifFixture::Repeat::SameData, onEveryTile,
         ErrorCode::TooLarge},
        {"one item at every place", test::HeifFixture::Repeat::SameItem, inOneTile, ErrorCode::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeifFixture fixture;
        fixture.repeat = c.repeat;
        test::writeHeifGridFixture(root / "bomb.heic", flat, 512, fixture);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_LT(fs::file_size(root / "bomb.heic"), 20'000u) << "a few kilobytes";
        const auto written = stampPhoto(root / "bomb.heic", c.elements, out());
        if (!c.refused) {
            ASSERT_TRUE(written) << written.error().describe();
            EXPECT_EQ(heifInfo(*written), 0);
            fs::remove(*written);
            continue;
        }
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, *c.refused) << written.error().describe();
        EXPECT_NE(written.error().message.find("pixels a byte"), std::string::npos)
            << written.error().message;
        EXPECT_TRUE(test::folderEntries(root / "out").empty());
        // Nor is the picture decoded whole for the screen.
        const auto shown = decodeHeifForDisplay(root / "bomb.heic", QSize(200, 200), Qt::KeepAspectRatio);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isNull());
    }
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

// Box sizes that do not fit what is left of the file or of their parent are damage, found in one pass:
// none may move the walk outside the file, back to its start or to the same box again.
TEST_F(HeifTest, BoxSizesThatDoNotFitAreRefused) {
    using Bytes = std::vector<std::uint8_t>;
    const auto be32 = [](std::uint64_t v) {
        return Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    };
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const auto type = [](const char* fourcc) { return Bytes(fourcc, fourcc + 4); };
    const Bytes ftyp = cat({be32(24), type("ftyp"), type("heic"), be32(0), type("mif1"), type("heic")});
    const auto large = [&](const char* fourcc, std::uint64_t size) {
        return cat({be32(1), type(fourcc), be32(size >> 32), be32(size & 0xFFFFFFFF)});
    };
    const Bytes hdlr = cat({be32(33), type("hdlr"), Bytes(4, 0), Bytes(4, 0), type("pict"), Bytes(13, 0)});
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        // 2^64 - 24 from offset 24 lands on 0 again.
        {"a 64-bit size wrapping to the start", cat({ftyp, large("free", ~std::uint64_t(0) - 23)})},
        {"a 64-bit size of zero bytes ahead", cat({ftyp, large("free", 0)})},
        {"a 64-bit size smaller than its header", cat({ftyp, large("free", 15)})},
        {"a 32-bit size smaller than its header", cat({ftyp, be32(7), type("free")})},
        {"a size beyond the end", cat({ftyp, be32(4096), type("free"), Bytes(8, 0)})},
        {"a box running to the end without a meta box", cat({ftyp, be32(0), type("mdat"), Bytes(8, 0)})},
        {"a meta box beyond the end", cat({ftyp, be32(4096), type("meta"), Bytes(4, 0), hdlr})},
        {"a child larger than its meta box",
         cat({ftyp, be32(12 + 33), type("meta"), Bytes(4, 0), be32(34), type("hdlr"), Bytes(25, 0)})},
        {"a 64-bit meta size past the cap", cat({ftyp, large("meta", ~std::uint64_t(0))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = root / "boxes.heic";
        test::writeBytes(file, c.bytes);
        const auto transforms = HeifTransforms::read(file);
        ASSERT_FALSE(transforms);
        EXPECT_EQ(transforms.error().code, ErrorCode::Corrupt) << transforms.error().describe();
        const auto probed = probePhoto(file);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().code, ErrorCode::Corrupt) << probed.error().describe();
    }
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
