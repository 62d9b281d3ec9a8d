/*
 * Checks that camera make and model are read back from photo and video files. The photo test gives
 * each row a writer that produces one file, using Qt, Exiv2, the fixture helpers or raw bytes. It
 * then compares PhotoMetadata::camera with the row's expected pair, an empty pair meaning no
 * camera. The video test writes short clips carrying container metadata tags and compares
 * videoCamera the same way. Both tests also require an empty result for missing paths, folders and
 * files that are not media.
 */
#include "media/photo_metadata.h"
#include "media/video_probe.h"
#include "support/photo_fixtures.h"
#include "support/temp_home.h"
#include "support/video_test_clip.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <fstream>
#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverted at the end,
// which is the checksum PNG stores after each chunk.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // For each bit, 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
        // the polynomial is XORed in only for set bits.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, as PNG lengths and CRCs require; 26 becomes 00 00 00 1A.
void appendU32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// A PNG with an eXIf chunk (the chunk PNG 1.5 gives EXIF) right after its header chunk.
void writePngWithExifChunk(const fs::path& path, const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // ASSERT_TRUE returns from this void helper on failure, so no chunk is spliced into an empty
    // buffer.
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    std::vector<std::uint8_t> bytes(png.begin(), png.end());
    const std::vector<std::uint8_t> exif = test::exifPayload(1);
    std::vector<std::uint8_t> chunk;
    // The length counts only the chunk data, which leaves out both the chunk type and the six-byte
    // "Exif\0\0" prefix of the APP1-style payload.
    appendU32BigEndian(chunk, std::uint32_t(exif.size() - 6));
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), exif.begin() + 6, exif.end()); // without "Exif\0\0"
    // The CRC covers the type and data but not the length, hence the skip of the first four bytes.
    appendU32BigEndian(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    // 8 signature bytes plus IHDR's length (4), type (4), data (13) and CRC (4) give 33. Inserting
    // there places eXIf directly after the header chunk.
    const std::size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    bytes.insert(bytes.begin() + afterHeader, chunk.begin(), chunk.end());
    test::writeBytes(path, bytes);
}

void writeWithQt(const fs::path& path, const char* format) {
    ASSERT_TRUE(test::photoLikeImage(64, 48).save(QString::fromStdString(path.string()), format)) << format;
}

TEST(PhotoCamera, MakeAndModelComeFromEveryFormatThatCarriesExif) {
    test::TempHome home;
    const QImage image = test::photoLikeImage(64, 48);
    // The rows show that trailing spaces in a model are kept, while a make of only spaces comes
    // back empty. A file without a make tag yields an empty make.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> write;
        CameraTags camera;
    } rows[] = {
        {"camera.jpg",
         [&](const fs::path& p) { test::writeCameraPhoto(p, image, "Canon", "Canon EOS R5"); },
         {"Canon", "Canon EOS R5"}},
        {"padded.jpg",
         [&](const fs::path& p) { test::writeCameraPhoto(p, image, "NIKON CORPORATION", "NIKON Z 6_2   "); },
         {"NIKON CORPORATION", "NIKON Z 6_2   "}},
        {"exif.png",
         [&](const fs::path& p) {
             writeWithQt(p, "PNG");
             test::setCameraTags(p, "Google", "Pixel 8 Pro");
         },
         {"Google", "Pixel 8 Pro"}},
        {"exif-chunk.png",
         [&](const fs::path& p) { writePngWithExifChunk(p, image); },
         {"Quillmark Test Camera", ""}},
        {"exif.webp",
         [&](const fs::path& p) {
             writeWithQt(p, "WEBP");
             test::setCameraTags(p, "FUJIFILM", "X-T5");
         },
         {"FUJIFILM", "X-T5"}},
        {"exif.tiff",
         [&](const fs::path& p) {
             writeWithQt(p, "TIFF");
             test::setCameraTags(p, "SONY", "ILCE-7M4");
         },
         {"SONY", "ILCE-7M4"}},
        {"model-only.jpg",
         [&](const fs::path& p) { test::writeCameraPhoto(p, image, "", "iPhone14,2"); },
         {"", "iPhone14,2"}},
        {"make-and-orientation.jpg",
         [&](const fs::path& p) { test::writeJpegFixture(p, image, test::JpegFixture{}); },
         {"Quillmark Test Camera", ""}},
        {"xmp-only.jpg",
         [&](const fs::path& p) {
             // Neither orientation nor rich metadata is written, so the make and model can come
             // only from the XMP added below.
             test::JpegFixture plain;
             plain.orientation = 0;
             plain.richMetadata = false;
             test::writeJpegFixture(p, image, plain);
             // readMetadata loads what the file already holds, so writeMetadata rewrites that
             // together with the new XMP.
             const auto file = Exiv2::ImageFactory::open(p.string());
             file->readMetadata();
             Exiv2::XmpData xmp;
             xmp["Xmp.tiff.Make"] = "Leica Camera AG";
             xmp["Xmp.tiff.Model"] = "LEICA Q2";
             file->setXmpData(xmp);
             file->writeMetadata();
         },
         {"Leica Camera AG", "LEICA Q2"}},
        {"blank-make.jpg",
         [&](const fs::path& p) { test::writeCameraPhoto(p, image, "   ", "EOS R6"); },
         {"", "EOS R6"}},
        {"no-metadata.jpg",
         [&](const fs::path& p) {
             test::JpegFixture plain;
             plain.orientation = 0;
             plain.richMetadata = false;
             test::writeJpegFixture(p, image, plain);
         },
         {}},
        {"plain.png", [&](const fs::path& p) { writeWithQt(p, "PNG"); }, {}},
        {"not-a-photo.jpg",
         [&](const fs::path& p) {
             // Text that names a make and model but is no image, so camera must not pick tags out
             // of arbitrary bytes.
             std::ofstream(p) << "Exif Make Canon, Model Canon EOS R5, but no picture";
         },
         {}},
        {"truncated.jpg",
         [&](const fs::path& p) {
             test::writeCameraPhoto(p, image, "Canon", "Canon EOS R5");
             auto bytes = test::fileBytes(p);
             // Cutting a tagged JPEG to 40 bytes leaves a broken header. The expected result is an
             // empty pair rather than a partial one.
             bytes.resize(40);
             test::writeBytes(p, bytes);
         },
         {}},
        {"empty.jpg", [&](const fs::path& p) { std::ofstream{p}; }, {}},
    };
    for (const auto& row : rows) {
        const fs::path path = home.path() / row.name;
        row.write(path);
        EXPECT_EQ(PhotoMetadata::camera(path), row.camera)
            << row.name << ": got \"" << PhotoMetadata::camera(path).make << "\" / \""
            << PhotoMetadata::camera(path).model << "\"";
    }
    // A path that does not exist and a directory must both yield an empty CameraTags.
    EXPECT_TRUE(PhotoMetadata::camera(home.path() / "missing.jpg").empty());
    EXPECT_TRUE(PhotoMetadata::camera(home.path()).empty()) << "a folder";
}

TEST(VideoCamera, MakeAndModelComeFromTheContainersTags) {
    test::TempHome home;
    using Tags = std::map<std::string, std::string>;
    // Each row gives the container format and the metadata tags the clip is written with. The
    // expected pair shows which key family is read.
    const struct {
        const char* name;
        std::string container;
        Tags metadata;
        CameraTags camera;
    } rows[] = {
        {"iphone.mov",
         "mov",
         Tags{{"com.apple.quicktime.make", "Apple"}, {"com.apple.quicktime.model", "iPhone 15 Pro"}},
         {"Apple", "iPhone 15 Pro"}},
        {"android.mp4",
         "mp4",
         Tags{{"com.android.manufacturer", "Google"}, {"com.android.model", "Pixel 8 Pro"}},
         {"Google", "Pixel 8 Pro"}},
        {"userdata.mov",
         "mov",
         Tags{{"make", "Canon"}, {"model", "Canon EOS R5"}},
         {"Canon", "Canon EOS R5"}},
        {"tags.mkv", "matroska", Tags{{"MAKE", "SONY"}, {"MODEL", "ILCE-7M4"}}, {"SONY", "ILCE-7M4"}},
        // The QuickTime keys come first, and the pair is never mixed from two families.
        {"both.mov",
         "mov",
         Tags{{"com.apple.quicktime.make", "Apple"},
              {"com.apple.quicktime.model", "iPhone 15 Pro"},
              {"make", "Canon"},
              {"model", "Canon EOS R5"}},
         {"Apple", "iPhone 15 Pro"}},
        {"model-only.mp4", "mp4", Tags{{"com.android.model", "Pixel 8 Pro"}}, {"", "Pixel 8 Pro"}},
        {"blank.mp4", "mp4", Tags{{"com.android.manufacturer", "  "}}, {}},
        {"plain.mp4", "mp4", Tags{}, {}},
    };
    for (const auto& row : rows) {
        // The rows differ only in container and metadata. Frame count and audio settings are fixed
        // so each clip stays small.
        test::TestClipSpec spec;
        spec.frames = 3;
        spec.audioCodec.clear();
        spec.container = row.container;
        spec.metadata = row.metadata;
        const fs::path path = home.path() / row.name;
        // ASSERT stops the test when a clip cannot be written, since reading tags from a missing
        // file would give a misleading failure.
        ASSERT_TRUE(test::writeTestClip(path, spec)) << row.name;
        const CameraTags camera = videoCamera(path);
        EXPECT_EQ(camera, row.camera)
            << row.name << ": got \"" << camera.make << "\" / \"" << camera.model << "\"";
    }
    // A file with a video extension but only text inside, so the probe must fail and report no
    // camera.
    std::ofstream(home.path() / "not-a-video.mp4") << "make Canon model Canon EOS R5";
    EXPECT_TRUE(videoCamera(home.path() / "not-a-video.mp4").empty());
    EXPECT_TRUE(videoCamera(home.path() / "missing.mp4").empty());
}

} // namespace
} // namespace qm
