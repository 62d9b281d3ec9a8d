/*
 * Feeds stampPhoto and probePhoto damaged, hostile or unsupported inputs, plus a set of bad
 * destinations, and checks that each gives the expected ErrorCode without leaving output or
 * touching the input. badInputs builds the cases. Most start from a valid JPEG or PNG written to a
 * scratch path and patch bytes at offsets found with afterMarker or at fixed PNG header positions.
 * The parameterized test runs every case through stampPhoto, and the probe test reruns through
 * probePhoto the cases whose fault lies in the header. DestinationTest stamps a fixed JPEG into
 * missing, read-only, size-limited or occupied folders.
 */
#include "media/photo_stamper.h"
#include "support/photo_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes a 64×48 fixture JPEG with the given options to scratch and returns its bytes for a case
// to patch.
Bytes validJpeg(const fs::path& scratch, test::JpegFixture fixture = {}) {
    test::writeJpegFixture(scratch, test::photoLikeImage(64, 48), fixture);
    return test::fileBytes(scratch);
}

Bytes validPng(const fs::path& scratch) {
    test::photoLikeImage(64, 48).save(QString::fromStdString(scratch.string()), "png");
    return test::fileBytes(scratch);
}

// Offset of the first byte after marker `code` (its length field).
std::size_t afterMarker(const Bytes& jpeg, std::uint8_t code) {
    // The scan starts at 2 to skip the start-of-image marker and stops one short of the end so
    // that i + 1 stays in range; when the marker is absent it records a failure and returns 0.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code)
            return i + 2;
    ADD_FAILURE() << "marker " << int(code) << " not found";
    return 0;
}

// Computes, bit by bit, the CRC-32 that PNG stores after each chunk, so a patched header still
// passes its checksum and only its size is at fault.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

struct BadInput {
    const char* name;
    // Writes the input file at the given path (a scratch path beside it may be used); missing when it does
    // not.
    std::function<void(const fs::path&)> make;
    ErrorCode code;
    // Passed as the options' maxPixels; only OverTheConfiguredCap sets a lower value.
    std::int64_t maxPixels = 250'000'000;
    // The message, where it shows which check refused the file.
    const char* message = nullptr;
};

// The scratch file sits in the input's folder; the parameterized test deletes it after make so
// that only the input remains.
const fs::path scratchFor(const fs::path& input) {
    return input.parent_path() / "scratch.bin";
}

std::vector<BadInput> badInputs() {
    return {
        {"Missing", [](const fs::path&) {}, ErrorCode::NotFound},
        {"Empty", [](const fs::path& p) { test::writeBytes(p, {}); }, ErrorCode::Corrupt},
        {"Folder", [](const fs::path& p) { fs::create_directory(p); }, ErrorCode::Unsupported},
        {"Text",
         [](const fs::path& p) {
             test::writeBytes(p, {'h', 'e', 'l', 'l', 'o', '\n'});
         },
         ErrorCode::Unsupported},
        {"RandomBytes",
         [](const fs::path& p) {
             // The 4096 bytes come from a fixed formula, so the case is the same on every run.
             Bytes bytes(4096);
             for (std::size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = std::uint8_t((i * 2654435761u) >> 13);
             test::writeBytes(p, bytes);
         },
         ErrorCode::Unsupported},
        {"JpegSignatureOnly",
         [](const fs::path& p) {
             test::writeBytes(p, {0xFF, 0xD8, 0xFF});
         },
         ErrorCode::Corrupt},
        {"TruncatedJpeg",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             // Keeping the first two thirds of the bytes drops the tail of the data and the
             // end-of-image marker.
             jpeg.resize(jpeg.size() * 2 / 3);
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Corrupt},
        {"TruncatedProgressiveJpeg",
         [](const fs::path& p) {
             test::JpegFixture fixture;
             fixture.progressive = true;
             Bytes jpeg = validJpeg(scratchFor(p), fixture);
             jpeg.resize(jpeg.size() - 200);
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Corrupt},
        {"MarkerInsideScan",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             // Places an end-of-image marker halfway between the scan header's length field and
             // the end of the file, inside the coded data.
             const std::size_t middle = afterMarker(jpeg, 0xDA) + (jpeg.size() - afterMarker(jpeg, 0xDA)) / 2;
             jpeg[middle] = 0xFF;
             jpeg[middle + 1] = 0xD9;
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Corrupt},
        {"BrokenHuffmanTable",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             // dht points at the segment's length; the next byte holds the table class and number,
             // and the sixteen code counts start at dht + 3.
             const std::size_t dht = afterMarker(jpeg, 0xC4);
             for (int i = 0; i < 16; ++i)
                 jpeg[dht + 3 + i] = 0xFF; // code counts that no Huffman table can have
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Corrupt},
        {"TwelveBitJpeg",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             // In the baseline start-of-frame segment, the two length bytes are followed by the
             // sample precision, set here to 12 bits.
             jpeg[afterMarker(jpeg, 0xC0) + 2] = 12;
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Unsupported},
        {"LosslessJpeg",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             // One byte before the length field is the marker's own code byte; rewriting it turns
             // the frame into a lossless one.
             jpeg[afterMarker(jpeg, 0xC0) - 1] = 0xC3;
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Unsupported},
        {"JpegHeaderBomb",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             const std::size_t sof = afterMarker(jpeg, 0xC0);
             // Offsets 3 to 6 from the length field are the frame's height and width, two bytes
             // each, high byte first.
             for (int i = 3; i < 7; ++i)
                 jpeg[sof + i] = 0xEA; // 60 000 × 60 000
             test::writeBytes(p, jpeg);
         },
         ErrorCode::TooLarge},
        {"PngHeaderBomb",
         [](const fs::path& p) {
             Bytes png = validPng(scratchFor(p));
             // IHDR data starts at 16: width and height, then its CRC at 29.
             for (const std::size_t at : {std::size_t(16), std::size_t(20)}) {
                 png[at] = 0x00, png[at + 1] = 0x01, png[at + 2] = 0x86, png[at + 3] = 0xA0; // 100 000
             }
             // The CRC covers the four type bytes from offset 12 and the 13 bytes of IHDR data,
             // and it is stored high byte first.
             const std::uint32_t crc = crc32(&png[12], 17);
             for (int i = 0; i < 4; ++i)
                 png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
             test::writeBytes(p, png);
         },
         ErrorCode::TooLarge},
        // The scan header names a Huffman table past the four a file can define (DC table 13, then AC table
        // 13), a byte changed in a valid file: refused before any table is looked up with it.
        {"ScanNamesDcTableThirteen",
         [](const fs::path& p) {
             test::writeJpegFixture(scratchFor(p), test::photoLikeImage(640, 480), {});
             Bytes jpeg = test::fileBytes(scratchFor(p));
             // The scan header holds two length bytes and a component count, then for each
             // component an id and a byte whose high half names the DC table and low half the AC
             // table; offset 4 is that byte for the first component.
             jpeg[afterMarker(jpeg, 0xDA) + 4] = 0xD0;
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Corrupt},
        {"ScanNamesAcTableThirteen",
         [](const fs::path& p) {
             Bytes jpeg = validJpeg(scratchFor(p));
             jpeg[afterMarker(jpeg, 0xDA) + 4] = 0x0D;
             test::writeBytes(p, jpeg);
         },
         ErrorCode::Corrupt},
        // A progressive 4:4:4 photo of 15,000 × 15,000 pixels (under the pixel cap) whose coefficients would
        // take 1.29 GB: refused from its header, before they are allocated and its data (cut short here)
        // read.
        {"ProgressiveWhoseCoefficientsPassTheMemoryBound",
         [](const fs::path& p) {
             test::JpegFixture fixture;
             fixture.progressive = true;
             fixture.lumaH = fixture.lumaV = 1;
             Bytes jpeg = validJpeg(scratchFor(p), fixture);
             const std::size_t frame = afterMarker(jpeg, 0xC2);
             // Height and width sit at offsets 3 and 5, high byte first. 15,000 × 15,000 is
             // 225,000,000 pixels, under the 250,000,000 cap, so only the memory bound can refuse
             // the file.
             for (const std::size_t at : {frame + 3, frame + 5}) {
                 jpeg[at] = 15000 >> 8;
                 jpeg[at + 1] = 15000 & 0xFF;
             }
             test::writeBytes(p, jpeg);
         },
         ErrorCode::TooLarge, 250'000'000,
         "the photo needs 1288 MB of memory to be stamped, more than the limit of 1024 MB"},
        {"HundredsOfScans",
         [](const fs::path& p) {
             test::JpegFixture fixture;
             fixture.excessiveScans = true;
             test::writeBytes(p, validJpeg(scratchFor(p), fixture));
         },
         ErrorCode::TooLarge},
        {"OverTheConfiguredCap", [](const fs::path& p) { test::writeBytes(p, validJpeg(scratchFor(p))); },
         ErrorCode::TooLarge, 64 * 48 - 1},
        {"TruncatedPng",
         [](const fs::path& p) {
             Bytes png = validPng(scratchFor(p));
             png.resize(png.size() / 2);
             test::writeBytes(p, png);
         },
         ErrorCode::Corrupt},
        {"PngTextChunkClaimingTwoGigabytes",
         [](const fs::path& p) {
             Bytes png = validPng(scratchFor(p));
             // A tEXt chunk before IEND (the last 12 bytes) whose length says 2 GB; the file holds 32 bytes
             // of it.
             const Bytes chunk = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't',
                                  'C',  'o',  'm',  'm',  'e', 'n', 't', 0};
             // Both inserts go before the last 12 bytes, so the chunk and then its 24 filler bytes
             // sit just ahead of IEND; 8 data bytes plus 24 make the 32 present.
             png.insert(png.end() - 12, chunk.begin(), chunk.end());
             png.insert(png.end() - 12, 24, 'x');
             test::writeBytes(p, png);
         },
         // Refused from the chunk's length, before a decoder allocates it.
         ErrorCode::Corrupt, 250'000'000, "the picture is damaged: a chunk runs past the end of the file"},
        {"PngChunkLongerThanPngAllows",
         [](const fs::path& p) {
             Bytes png = validPng(scratchFor(p));
             // Setting the high bit gives a length of at least 2^31, beyond the largest length PNG
             // allows.
             png[png.size() - 12] = 0x80; // IEND's length field
             test::writeBytes(p, png);
         },
         ErrorCode::Corrupt},
        {"PngWithDamagedData",
         [](const fs::path& p) {
             Bytes png = validPng(scratchFor(p));
             // Flips several bits of the middle byte and leaves the file's length unchanged.
             png[png.size() / 2] ^= 0x5A;
             test::writeBytes(p, png);
         },
         ErrorCode::Corrupt},
    };
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, GivesAnErrorAndLeavesNoFile) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directory(root / "in");
    fs::create_directory(root / "out");
    const fs::path input = root / "in" / "photo";
    GetParam().make(input);
    // Removing the scratch file leaves only the input, whose bytes are then saved to show that
    // stamping never writes to the original.
    fs::remove(scratchFor(input));
    const Bytes before = fs::is_regular_file(input) ? test::fileBytes(input) : Bytes{};

    PhotoStampOptions options;
    options.maxPixels = GetParam().maxPixels;
    QImage overlay(20, 10, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::red);
    const auto result =
        stampPhoto(input, {{overlay, QRectF(2, 2, 20, 10)}}, {root / "out", numberedName("x")}, options);
    // If stamping succeeded when it should not have, the message names the file it wrote.
    ASSERT_FALSE(result) << "stamped into " << *result;
    EXPECT_EQ(result.error().code, GetParam().code) << result.error().describe();
    if (GetParam().message) {
        EXPECT_EQ(result.error().message, GetParam().message);
    }
    // Every error needs a message, even where no exact text is expected.
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_TRUE(test::folderEntries(root / "out").empty()) << "left a file behind";
    if (fs::is_regular_file(input))
        EXPECT_EQ(test::fileBytes(input), before) << "the original was modified";
}

// Each instance is named after its case, so the case's name shows in the test name.
INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, testing::ValuesIn(badInputs()),
                         [](const testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

TEST(BadInput, ProbeRejectsWhatTheHeaderGivesAway) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // Each case is made in one shared folder under its own name; the cases that use scratch.bin
    // overwrite it in turn.
    for (const BadInput& bad : badInputs()) {
        const std::string name = bad.name;
        if (name.starts_with("Truncated") || name.starts_with("ScanNames") ||
            name.starts_with("Progressive") || name == "MarkerInsideScan" || name == "PngWithDamagedData" ||
            name == "HundredsOfScans")
            continue; // damage past the header shows only when decoding
        const fs::path input = root / (name + ".in");
        bad.make(input);
        PhotoStampOptions options;
        options.maxPixels = bad.maxPixels;
        const auto info = probePhoto(input, options);
        ASSERT_FALSE(info) << name;
        EXPECT_EQ(info.error().code, bad.code) << name << ": " << info.error().describe();
    }
}

class DestinationTest : public testing::Test {
protected:
    // Each test starts from a 320×240 JPEG and a red 60×20 overlay placed near its lower-left
    // corner.
    void SetUp() override {
        root = dir.path().toStdString();
        test::writeJpegFixture(root / "in.jpg", test::photoLikeImage(320, 240), {});
        overlay = QImage(60, 20, QImage::Format_ARGB32_Premultiplied);
        overlay.fill(Qt::red);
    }
    Result<fs::path> stampInto(const fs::path& folder) {
        return stampPhoto(root / "in.jpg", {{overlay, QRectF(10, 200, 60, 20)}}, {folder, numberedName("x")});
    }
    QTemporaryDir dir;
    fs::path root;
    QImage overlay;
};

TEST_F(DestinationTest, MissingFolderOrAFileInThePathIsAnError) {
    test::writeBytes(root / "file", {1, 2, 3});
    // The three kinds of folder that AtomicFile::create refuses give NotFound here too, and only
    // the two original entries remain.
    for (const fs::path& folder : {root / "absent", root / "file", root / "file" / "sub"}) {
        const auto result = stampInto(folder);
        ASSERT_FALSE(result) << folder;
        EXPECT_EQ(result.error().code, ErrorCode::NotFound) << result.error().describe();
    }
    EXPECT_EQ(test::folderEntries(root), (std::vector<std::string>{"file", "in.jpg"}));
}

TEST_F(DestinationTest, ReadOnlyFolderIsAnError) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop root";
    fs::create_directory(root / "locked");
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const auto result = stampInto(root / "locked");
    // Permissions are restored before asserting, so a failed assertion still leaves a folder that
    // the temporary directory can delete.
    fs::permissions(root / "locked", fs::perms::owner_all);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::PermissionDenied);
    EXPECT_TRUE(test::folderEntries(root / "locked").empty());
}

TEST_F(DestinationTest, AWriteFailureMidwayRemovesThePartialFile) {
    // A file-size limit makes writes fail part way, as a full disk does.
    fs::create_directory(root / "out");
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    rlimit limited = original;
    // Only the soft limit drops, to 4096 bytes, and the hard limit stays as it was.
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const auto result = stampInto(root / "out");
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previous);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::Io) << result.error().describe();
    EXPECT_TRUE(test::folderEntries(root / "out").empty());
}

TEST_F(DestinationTest, NeverOverwritesAndNumbersTheNextFile) {
    fs::create_directory(root / "out");
    test::writeBytes(root / "out" / "x.jpg", {'m', 'i', 'n', 'e'});
    test::writeBytes(root / "out" / "x_2.jpg", {'t', 'o', 'o'});
    // x.jpg and x_2.jpg are taken, so the namer goes on to 3 and neither existing file changes.
    const auto result = stampInto(root / "out");
    ASSERT_TRUE(result) << result.error().describe();
    EXPECT_EQ(*result, root / "out" / "x_3.jpg");
    EXPECT_EQ(test::fileBytes(root / "out" / "x.jpg"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(test::fileBytes(root / "out" / "x_2.jpg"), (Bytes{'t', 'o', 'o'}));
    EXPECT_EQ(test::folderEntries(root / "out"), (std::vector<std::string>{"x.jpg", "x_2.jpg", "x_3.jpg"}));
}

} // namespace
} // namespace qm
