/*
 * Stamps photos of several formats with stampPhoto and checks what is written into the output
 * folder. PNG stays PNG, keeping alpha, text, 16-bit depth and an eXIf chunk. WebP, TIFF and BMP
 * come out as JPEG, and a CMYK JPEG is re-encoded in YCbCr. EXIF orientation decides where the
 * stamp lands on the stored pixels, and probePhoto reports the orientation and displayed size that
 * stamping then uses. Each test writes its source into the fixture's temporary folder, stamps into
 * its out subfolder under a numberedName, and then decodes the result. It compares pixels against
 * the source: exactly for PNG, and by colour checks and PSNR for JPEG.
 */
#include "media/exif_orientation.h"
#include "media/photo_stamper.h"
#include "media/pixel_blend.h"
#include "support/photo_fixtures.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Builds an overlay whose alpha rises from 0 in the first column to 255 in the last. At a width of
// 50, column 1 gets 5 and column 49 gets 255. The std::max keeps a one-column image from dividing
// by zero.
QImage translucentOverlay(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = (x * 255) / std::max(1, size.width() - 1);
            // The pixels are stored premultiplied, as the image's format expects.
            image.setPixel(x, y, qPremultiply(qRgba(30, 60, 250, alpha)));
        }
    return image;
}

// Builds an opaque pure-blue overlay, so the stamped area is easy to tell from photo content.
QImage blueOverlay(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 255));
    return image;
}

// Gives each test a fresh temporary folder, removed when the fixture is destroyed, with an out
// subfolder already made for stampPhoto to write into.
class FormatsTest : public testing::Test {
protected:
    void SetUp() override {
        root = dir.path().toStdString();
        fs::create_directory(root / "out");
    }
    // Returns a path in the temporary folder as a QString, for Qt's image save and read calls.
    QString in(const char* name) const { return QString::fromStdString((root / name).string()); }

    QTemporaryDir dir;
    fs::path root;
};

TEST_F(FormatsTest, PngStaysPngWithAlphaAndTextAndOnlyTheFrameChanges) {
    QImage source = test::photoLikeImage(120, 90).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            source.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), (x * 3 + y) % 256));
        }
    source.setText("Title", "Harbour at dawn");
    ASSERT_TRUE(source.save(in("in.png"), "png"));
    const QImage original = test::decodePicture(root / "in.png");
    // The decoded original is straight ARGB32, matching the straight colours that
    // blendOverStraight and the stamped decode are compared in.
    ASSERT_EQ(original.format(), QImage::Format_ARGB32);

    const QImage overlay = translucentOverlay(QSize(50, 20));
    const QRect frame(30, 60, 50, 20);
    const auto written =
        stampPhoto(root / "in.png", {{overlay, QRectF(frame)}}, {root / "out", numberedName("s")});
    ASSERT_TRUE(written) << written.error().describe();
    // The output keeps the name given to numberedName and the input's png extension.
    EXPECT_EQ(written->filename(), "s.png");

    QImageReader reader(QString::fromStdString(written->string()));
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.text("Title"), "Harbour at dawn");
    const QImage stamped = test::decodePicture(*written);
    ASSERT_EQ(stamped.size(), original.size());
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x) {
            // The comparison is exact, so the PNG path must be lossless and blend just as
            // blendOverStraight does. Inside the frame the overlay is offset by the frame's
            // corner, and outside it every pixel must equal the original.
            const QRgb want =
                frame.contains(x, y)
                    ? blendOverStraight(overlay.pixel(x - frame.x(), y - frame.y()), original.pixel(x, y))
                    : original.pixel(x, y);
            ASSERT_EQ(stamped.pixel(x, y), want) << "at " << x << "," << y;
        }
}

// The chunks of a PNG file: type and payload, with whether the stored CRC matches.
struct PngChunk {
    // The four-character chunk type, such as IHDR, IDAT or eXIf.
    std::string type;
    std::vector<std::uint8_t> payload;
    // Tells whether the CRC stored after the payload matches one computed over the type and
    // payload.
    bool crcMatches;
};

// Splits a PNG file into chunks after its 8-byte signature. Each chunk takes 4 length bytes, 4
// type bytes, the payload and a 4-byte CRC, which is 12 + length in all. A 13-byte IHDR starting
// at 8 therefore ends at 33.
std::vector<PngChunk> pngChunks(const std::vector<std::uint8_t>& file) {
    std::vector<PngChunk> chunks;
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
               std::uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = be32(at);
        // A chunk whose declared length runs past the file's end stops the walk, and no partial
        // chunk is returned.
        if (at + 12 + length > file.size())
            break;
        // The PNG CRC covers the type and the payload but not the length field, hence the start at
        // at + 4 and a span of length + 4.
        const std::uint32_t crc = std::uint32_t(::crc32(0, file.data() + at + 4, length + 4));
        chunks.push_back({std::string(reinterpret_cast<const char*>(file.data() + at + 4), 4),
                          std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(at + 8),
                                                    file.begin() + std::ptrdiff_t(at + 8 + length)),
                          crc == be32(at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// A PNG's eXIf chunk (placed before IDAT, as PNG wants it) with `tiff` as its payload.
std::vector<std::uint8_t> withExif(const std::vector<std::uint8_t>& png,
                                   const std::vector<std::uint8_t>& tiff) {
    // The chunk's length is the payload size written big-endian, followed by the type.
    std::vector<std::uint8_t> chunk{std::uint8_t(tiff.size() >> 24),
                                    std::uint8_t(tiff.size() >> 16),
                                    std::uint8_t(tiff.size() >> 8),
                                    std::uint8_t(tiff.size()),
                                    'e',
                                    'X',
                                    'I',
                                    'f'};
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    // The CRC skips the 4 length bytes at the front, which matches how pngChunks checks it.
    const std::uint32_t crc = std::uint32_t(::crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
    chunk.insert(chunk.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8),
                               std::uint8_t(crc)});
    // After the signature and the 25-byte IHDR chunk.
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
    // The chunk goes in at offset 33, right after IHDR and before any IDAT. This assumes IHDR is
    // the first chunk, as PNG requires.
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// A PNG's eXIf orientation places the stamp as a JPEG's EXIF would (at the displayed corner, on the stored
// pixels), and the chunk comes through unchanged, so the stamped file shows the same way.
TEST_F(FormatsTest, PngExifOrientationIsHonouredAndKept) {
    const QImage source = test::photoLikeImage(120, 90);
    ASSERT_TRUE(source.save(in("plain.png"), "png"));
    // Orientations 1 and 3 keep the 120 × 90 size, and 6 and 8 swap it to 90 × 120. The fixture's
    // flag is set only for 8.
    for (const int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        const std::vector<std::uint8_t> app1 = test::exifPayload(orientation, orientation == 8);
        // The first six bytes of the APP1 payload come before the TIFF data, and an eXIf chunk
        // holds the TIFF data alone.
        const std::vector<std::uint8_t> tiff(app1.begin() + 6, app1.end());
        test::writeBytes(root / "in.png", withExif(test::fileBytes(root / "plain.png"), tiff));

        const auto info = probePhoto(root / "in.png");
        ASSERT_TRUE(info) << info.error().describe();
        EXPECT_EQ(info->orientation, orientation);
        // probePhoto must report the displayed size that the frame below is measured in.
        const QSize shown = ExifOrientation::displayedSize(source.size(), orientation);
        EXPECT_EQ(info->displaySize, shown);

        // The displayed bottom-left corner.
        const QRect frame(0, shown.height() - 10, 30, 10);
        const auto written = stampPhoto(root / "in.png", {{blueOverlay(frame.size()), QRectF(frame)}},
                                        {root / "out", numberedName("o" + std::to_string(orientation))});
        ASSERT_TRUE(written) << written.error().describe();
        const std::vector<std::uint8_t> bytes = test::fileBytes(*written);
        const auto chunks = pngChunks(bytes);
        const auto exif =
            std::find_if(chunks.begin(), chunks.end(), [](const PngChunk& c) { return c.type == "eXIf"; });
        ASSERT_NE(exif, chunks.end()) << "the eXIf chunk was dropped";
        // The chunk must come through byte for byte with a valid CRC, so a viewer turns the
        // stamped file the same way as the source.
        EXPECT_EQ(exif->payload, tiff);
        EXPECT_TRUE(exif->crcMatches);
        const auto idat =
            std::find_if(chunks.begin(), chunks.end(), [](const PngChunk& c) { return c.type == "IDAT"; });
        EXPECT_LT(exif - chunks.begin(), idat - chunks.begin()) << "eXIf after IDAT";

        const QImage stored = test::decodePicture(*written);
        ASSERT_EQ(stored.size(), source.size());
        // The displayed bottom-left frame maps to different stored pixels for each orientation.
        // Only those pixels may turn blue, and every other pixel must match the source exactly.
        const QRect storedFrame = ExifOrientation::displayedToStored(frame, source.size(), orientation);
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x)
                ASSERT_EQ(stored.pixel(x, y),
                          storedFrame.contains(x, y) ? qRgb(0, 0, 255) : source.pixel(x, y))
                    << "at " << x << "," << y;
    }
}

TEST_F(FormatsTest, SixteenBitPngKeepsItsDepthOutsideTheFrame) {
    // Each channel takes values that are not multiples of 257, so any pass through 8 bits would
    // change them.
    QImage source(64, 48, QImage::Format_RGBX64);
    for (int y = 0; y < source.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            row[x] = QRgba64::fromRgba64(quint16(x * 1021 + 3), quint16(y * 1361 + 7),
                                         quint16((x + y) * 611 + 1), 65535);
    }
    ASSERT_TRUE(source.save(in("deep.png"), "png"));
    const QRect frame(10, 10, 20, 10);
    const auto written = stampPhoto(root / "deep.png", {{blueOverlay(frame.size()), QRectF(frame)}},
                                    {root / "out", numberedName("d")});
    ASSERT_TRUE(written) << written.error().describe();
    QImage stamped(QString::fromStdString(written->string()));
    // Converting the decoded output to 64-bit RGBX lets it be compared word for word with the
    // source.
    stamped.convertTo(QImage::Format_RGBX64);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgba64 got = reinterpret_cast<const QRgba64*>(stamped.constScanLine(y))[x];
            const QRgba64 had = reinterpret_cast<const QRgba64*>(source.constScanLine(y))[x];
            // Inside the frame only full blue is checked. Outside it, every 16-bit pixel must be
            // unchanged.
            if (frame.contains(x, y))
                ASSERT_EQ(got.blue(), 65535);
            else
                ASSERT_EQ(got, had) << "at " << x << "," << y;
        }
}

struct OtherFormat {
    // The file extension used both for the input name and the test's name.
    const char* name;
    // The format name given to Qt when saving, which probePhoto is also expected to report.
    const char* qtFormat;
};

class OtherFormatsTest : public FormatsTest, public testing::WithParamInterface<OtherFormat> {};

TEST_P(OtherFormatsTest, ComeOutAsJpegWithTheStampInPlace) {
    const QString file = in("photo") + "." + GetParam().name;
    // The source is saved at quality 100, so the lossy formats add little loss of their own to the
    // later comparison.
    ASSERT_TRUE(test::photoLikeImage(160, 120).save(file, GetParam().qtFormat, 100));
    const QRect frame(8, 90, 60, 20);
    const auto info = probePhoto(file.toStdString());
    ASSERT_TRUE(info) << info.error().describe();
    EXPECT_EQ(info->format, GetParam().qtFormat);
    EXPECT_EQ(info->displaySize, QSize(160, 120));
    const auto written = stampPhoto(file.toStdString(), {{blueOverlay(frame.size()), QRectF(frame)}},
                                    {root / "out", numberedName("photo")});
    ASSERT_TRUE(written) << written.error().describe();
    // Formats other than PNG and JPEG are written as JPEG, and the extension changes to match.
    EXPECT_EQ(written->filename(), "photo.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString(written->string())).format(), "jpeg");
    const QImage stamped = test::decodePicture(*written);
    const QImage original = test::decodePicture(file.toStdString());
    // JPEG loss rules out exact colours, so the frame's centre only has to be strongly blue and
    // low in red.
    EXPECT_GT(qBlue(stamped.pixel(frame.center())), 230);
    EXPECT_LT(qRed(stamped.pixel(frame.center())), 30);
    // The region x 80–159, y 0–79 lies away from the frame at x 8–67, so a PSNR above 32 dB means
    // only the re-encoding touched it.
    EXPECT_GT(test::psnr(stamped, original, QRect(80, 0, 80, 80)), 32.0) << "the rest of the photo changed";
}

INSTANTIATE_TEST_SUITE_P(Formats, OtherFormatsTest,
                         testing::Values(OtherFormat{"webp", "webp"}, OtherFormat{"tiff", "tiff"},
                                         OtherFormat{"bmp", "bmp"}),
                         [](const testing::TestParamInfo<OtherFormat>& info) {
                             return std::string(info.param.name);
                         });

// Reads a written file's EXIF through Exiv2, which opens it by its contents.
Exiv2::ExifData exifOf(const fs::path& path) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    return image->exifData();
}

// Writes make, exposure, orientation and an XMP field into an existing file. These are values the
// stamped output is later checked for.
void addExif(const fs::path& path, int orientation) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Quillmark Test Camera";
    image->exifData()["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 250);
    image->exifData()["Exif.Image.Orientation"] = std::uint16_t(orientation);
    image->xmpData()["Xmp.dc.source"] = "Harbour at dawn";
    image->writeMetadata();
}

// Gives "(none)" for a missing key, so a tag that must be absent can be checked with a plain
// string comparison.
std::string exifValue(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string("(none)") : it->toString();
}

TEST_F(FormatsTest, TiffOrientationAndExifCarryIntoTheJpeg) {
    const fs::path tiff = root / "turned.tiff";
    ASSERT_TRUE(test::photoLikeImage(160, 100).save(QString::fromStdString(tiff.string()), "tiff"));
    addExif(tiff, 6);
    const auto info = probePhoto(tiff);
    ASSERT_TRUE(info) << info.error().describe();
    EXPECT_EQ(info->orientation, 6);
    // The 160 × 100 stored TIFF turned by orientation 6 is shown as 100 × 160.
    EXPECT_EQ(info->displaySize, QSize(100, 160));

    // The frame spans displayed rows 136–155 and ends 4 pixels above the bottom edge.
    const QRect frame(4, 160 - 4 - 20, 50, 20); // displayed bottom-left
    const auto written =
        stampPhoto(tiff, {{blueOverlay(frame.size()), QRectF(frame)}}, {root / "out", numberedName("t")});
    ASSERT_TRUE(written) << written.error().describe();
    // With the flag set, the decoded size is the displayed 100 × 160, so the stamp is checked
    // where it appears when shown.
    const QImage shown = test::decodePicture(*written, true);
    ASSERT_EQ(shown.size(), QSize(100, 160));
    EXPECT_GT(qBlue(shown.pixel(frame.center())), 230);
    EXPECT_LT(qRed(shown.pixel(frame.center())), 30);

    const Exiv2::ExifData exif = exifOf(*written);
    EXPECT_EQ(exifValue(exif, "Exif.Image.Make"), "Quillmark Test Camera");
    EXPECT_EQ(exifValue(exif, "Exif.Photo.ExposureTime"), "1/250");
    // The output keeps orientation 6, so the stamp placed on the displayed view shows up in the
    // same place.
    EXPECT_EQ(exifValue(exif, "Exif.Image.Orientation"), "6");
    // StripOffsets describes the TIFF's own pixel layout and has no meaning in a JPEG, so it must
    // not appear there.
    EXPECT_EQ(exifValue(exif, "Exif.Image.StripOffsets"), "(none)")
        << "the TIFF's own layout tags were copied";
    auto image = Exiv2::ImageFactory::open(written->string());
    image->readMetadata();
    // The XMP written by addExif must also reach the JPEG's XMP packet.
    EXPECT_NE(image->xmpPacket().find("Harbour at dawn"), std::string::npos);
}

TEST_F(FormatsTest, OrientationQtDoesNotApplyIsResetSoTheStampStaysWhereItWasPut) {
    // Qt shows a WebP without turning it, whatever its EXIF says; the stamp is placed on that view, so the
    // JPEG must not be turned by a viewer either.
    const fs::path webp = root / "phone.webp";
    ASSERT_TRUE(test::photoLikeImage(160, 100).save(QString::fromStdString(webp.string()), "webp", 100));
    addExif(webp, 6);
    const auto info = probePhoto(webp);
    ASSERT_TRUE(info) << info.error().describe();
    // probePhoto reports orientation 1 for a WebP despite its EXIF 6, which matches how Qt shows
    // it.
    ASSERT_EQ(info->orientation, 1);
    const auto written =
        stampPhoto(webp, {{blueOverlay({40, 20}), QRectF(4, 76, 40, 20)}}, {root / "out", numberedName("w")});
    ASSERT_TRUE(written) << written.error().describe();
    const Exiv2::ExifData exif = exifOf(*written);
    EXPECT_EQ(exifValue(exif, "Exif.Image.Make"), "Quillmark Test Camera");
    // The orientation is reset to 1 while the rest of the EXIF is kept.
    EXPECT_EQ(exifValue(exif, "Exif.Image.Orientation"), "1");
    // Pixel (24, 86) is the centre of the frame (4, 76, 40, 20), read here as the file would be
    // shown.
    EXPECT_GT(qBlue(test::decodePicture(*written, true).pixel(24, 86)), 230);
}

TEST_F(FormatsTest, CmykJpegIsReencodedInColourKeepingItsExif) {
    test::JpegFixture fixture;
    fixture.cmyk = true;
    fixture.orientation = 1;
    const QImage picture = test::photoLikeImage(128, 96);
    test::writeJpegFixture(root / "print.jpg", picture, fixture);
    const test::JpegContent source = test::readJpegContent(root / "print.jpg");
    // This confirms the fixture really produced a CMYK JPEG, so the test exercises the conversion
    // path.
    ASSERT_EQ(source.colorSpace, JCS_CMYK);

    const QRect frame(10, 60, 40, 20);
    const auto written = stampPhoto(root / "print.jpg", {{blueOverlay(frame.size()), QRectF(frame)}},
                                    {root / "out", numberedName("c")});
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(written->filename(), "c.jpg");
    const test::JpegContent output = test::readJpegContent(*written);
    // The stamped output is re-encoded as YCbCr, not copied in CMYK.
    EXPECT_EQ(output.colorSpace, JCS_YCbCr);
    int exifSegments = 0;
    for (const auto& segment : output.segments) {
        EXPECT_NE(segment.marker, JPEG_APP0 + 14) << "the Adobe CMYK segment was copied";
        EXPECT_NE(segment.marker, JPEG_APP0 + 2) << "the CMYK profile was copied";
        // Exactly one APP1 segment must equal the fixture's orientation-1 EXIF payload, so the
        // EXIF is kept byte for byte and not duplicated.
        exifSegments += segment.marker == JPEG_APP0 + 1 && segment.payload == test::exifPayload(1);
    }
    EXPECT_EQ(exifSegments, 1);
    const QImage stamped = test::decodePicture(*written);
    EXPECT_GT(qBlue(stamped.pixel(frame.center())), 230);
    // The top-right quarter lies outside the frame, so a PSNR above 30 dB against the picture the
    // fixture was made from bounds the colour lost in the CMYK conversion.
    EXPECT_GT(test::psnr(stamped, picture, QRect(64, 0, 64, 48)), 30.0)
        << "colours changed in the conversion";
}

} // namespace
} // namespace qm
