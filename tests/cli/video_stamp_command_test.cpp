/*
 * Runs the quillmark command-line program end to end for the stamp command on videos. Each test
 * makes a temporary home, stores settings through the settings subcommand and writes synthetic
 * clips or JPEG fixtures into it. It then runs stamp with encoder flags and decodes whatever lands
 * in the output folder. The checks cover the per-file progress lines, exit status 2 with a usage
 * line for bad options, status 1 for an encoding failure, how a stored videoCodec setting and the
 * --codec flag combine, and how a clip's notes reach both the JSON output and standard error.
 */
#include "support/photo_fixtures.h"
#include "support/video_test_clip.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/cli_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using Output = qm::test::CliOutput;
using qm::test::quillmark;

// Splits captured output on '\n'. A trailing newline adds no empty last element, because getline
// stops at end of input, and a trailing '\r' would stay part of the line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST(VideoStampCommand, StampsPhotosThenVideosIntoTheAlbum) {
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    // Every test here that stamps a file stores a shot-by name first through this same settings
    // subcommand.
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    // Named without a video extension: the command goes by content.
    const fs::path clip = root / "clip.data";
    // The clip is written from a default spec, and the decoded result below is expected to keep 30
    // frames and one audio stream.
    ASSERT_TRUE(qm::test::writeTestClip(clip, {}));
    const fs::path photo = root / "photo.jpg";
    qm::test::writeJpegFixture(photo, qm::test::photoLikeImage(480, 320, 1), {});

    // The clip is listed before the photo, yet the photo is reported as item 1 below, so the
    // command handles photos first whatever the argument order.
    const Output result =
        quillmark(home, {"stamp", "--preset", "ultrafast", "--crf", "23",
                         QString::fromStdString(clip.string()), QString::fromStdString(photo.string())});
    ASSERT_EQ(result.status, 0) << result.err;
    // The photo's message as the app words it, then the video's with its lower-case "added".
    const auto out = lines(result.out);
    // At least three lines are required although only two are compared, so something must follow
    // the two per-file messages.
    ASSERT_GE(out.size(), 3u) << result.out;
    EXPECT_EQ(out[0], "Stamp Added 1 out of 2");
    EXPECT_EQ(out[1], "Stamp added 2 out of 2");

    // With no --out flag the results go to Pictures/Quillmark under the temporary home, and the
    // folder must hold exactly the two stamped files.
    const auto album = qm::test::folderEntries(root / "Pictures" / "Quillmark");
    ASSERT_EQ(album.size(), 2u);
    // Output names are Quillmark_, eight digits, an underscore, six digits, an underscore, a
    // number, then the extension. The listing order is not relied on, so each pattern is tried
    // against both entries.
    const std::regex video(R"(Quillmark_\d{8}_\d{6}_\d+\.mp4)"), picture(R"(Quillmark_\d{8}_\d{6}_\d+\.jpg)");
    EXPECT_TRUE(std::regex_match(album[0], picture) || std::regex_match(album[1], picture));
    const std::string& mp4 = std::regex_match(album[0], video) ? album[0] : album[1];
    ASSERT_TRUE(std::regex_match(mp4, video));
    const auto stamped = qm::test::decodeClip(root / "Pictures" / "Quillmark" / mp4);
    EXPECT_EQ(stamped.frames.size(), 30u);
    EXPECT_EQ(stamped.audioCodecs.size(), 1u);
    // The stored stamp count reads 2 after one photo and one video from a fresh home, so photos
    // and videos both add to it.
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampCount"}).out, "2\n");
}

// Each list must exit with status 2 and print the stamp usage line: a CRF of 52, a non-numeric
// CRF, a --preset whose value takes the only file name, and an unknown codec name.
TEST(VideoStampCommand, RejectsBadVideoOptions) {
    QTemporaryDir home;
    for (const QStringList& args :
         {QStringList{"stamp", "--crf", "52", "a.mp4"}, QStringList{"stamp", "--crf", "high", "a.mp4"},
          QStringList{"stamp", "--preset", "a.mp4"}, QStringList{"stamp", "--codec", "h265", "a.mp4"}}) {
        const Output result = quillmark(home, args);
        EXPECT_EQ(result.status, 2) << args.join(' ').toStdString();
        EXPECT_NE(result.err.find("usage: quillmark stamp"), std::string::npos) << result.err;
    }
    // The --codec=value form is parsed as well, and its error names the three accepted values.
    EXPECT_NE(quillmark(home, {"stamp", "--codec=av1", "a.mp4"}).err.find("--codec takes auto, h264 or hevc"),
              std::string::npos);
}

// A small H.264 clip without sound, quick to stamp.
fs::path smallClip(const fs::path& root, const std::string& name, const qm::test::TestClipSpec& base = {}) {
    // Copies the caller's spec so that its codec, pixel format and colour fields survive. It then
    // forces a 160×90 clip of four frames and clears the audio codec.
    qm::test::TestClipSpec spec = base;
    spec.size = QSize(160, 90);
    spec.frames = 4;
    spec.audioCodec.clear();
    const fs::path clip = root / name;
    // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void. A
    // failed write is recorded and the path is still returned.
    EXPECT_TRUE(qm::test::writeTestClip(clip, spec));
    return clip;
}

TEST(VideoStampCommand, TheCodecSettingChoosesTheCodecUnlessTheFlagSaysOtherwise) {
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    const fs::path clip = smallClip(root, "clip.mp4");
    // The setting accepts the same three values as the flag, so h265 is refused with status 2
    // before hevc is stored.
    const Output refused = quillmark(home, {"settings", "set", "videoCodec", "h265"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("auto, h264 or hevc"), std::string::npos) << refused.err;
    ASSERT_EQ(quillmark(home, {"settings", "set", "videoCodec", "hevc"}).status, 0);

    struct Row {
        QStringList flags;
        AVCodecID codec;
    };
    // With no flag, the stored hevc decides the codec. --codec h264 overrides it, and --codec=auto
    // also overrides it and must produce H.264 here.
    for (const Row& row : {Row{{}, AV_CODEC_ID_HEVC}, Row{{"--codec", "h264"}, AV_CODEC_ID_H264},
                           Row{{"--codec=auto"}, AV_CODEC_ID_H264}}) {
        SCOPED_TRACE(row.flags.join(' ').toStdString());
        // The output folder is named from the expected codec's numeric id, and the stamped file
        // keeps the source name clip.mp4 inside it.
        const fs::path out = root / ("out" + std::to_string(row.codec));
        const Output result =
            quillmark(home, QStringList{"stamp", "--out", QString::fromStdString(out.string())}
                                << row.flags << QString::fromStdString(clip.string()));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(qm::test::decodeClip(out / "clip.mp4").videoCodec, row.codec);
    }
}

// Only the flags themselves override the settings: a file named like one after "--" leaves the stored codec.
TEST(VideoStampCommand, AFileNamedLikeAVideoFlagLeavesTheStoredCodec) {
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    ASSERT_EQ(quillmark(home, {"settings", "set", "videoCodec", "hevc"}).status, 0);
    for (const std::string name : {"--codec", "--codec=h264"}) {
        SCOPED_TRACE(name);
        // Writes a clip whose file name spells a bare flag, and then a flag with a value.
        smallClip(root, name);
        const fs::path out = root / ("out" + name);
        // After "--" the name is an operand rather than an option, so the stored hevc must still
        // decide the codec.
        const Output result = quillmark(
            home,
            {"stamp", "--out", QString::fromStdString(out.string()), "--", QString::fromStdString(name)}, {},
            QString::fromStdString(root.string()));
        ASSERT_EQ(result.status, 0) << result.err;
        // The saved file's name is not predicted, so the folder must hold exactly one entry, and
        // that entry is decoded.
        const auto saved = qm::test::folderEntries(out);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(qm::test::decodeClip(out / saved[0]).videoCodec, AV_CODEC_ID_HEVC);
    }
}

TEST(VideoStampCommand, AVideosNotesAreInTheJsonAndOnStandardError) {
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    qm::test::TestClipSpec spec;
    // A 10-bit BT.2020 HLG clip encoded with libx265, with dynamic metadata attached through the
    // spec. This gives the command something it must drop and report as a note.
    spec.videoCodec = "libx265";
    spec.pixelFormat = AV_PIX_FMT_YUV420P10LE;
    spec.colorPrimaries = AVCOL_PRI_BT2020;
    spec.colorTransfer = AVCOL_TRC_ARIB_STD_B67;
    spec.colorSpace = AVCOL_SPC_BT2020_NCL;
    spec.dolbyVision = std::pair{8, 4};
    // smallClip keeps these fields and overrides only size, frame count and audio.
    const fs::path clip = smallClip(root, "dolby.mp4", spec);
    const QString out = QString::fromStdString((root / "out").string());
    const std::string note =
        "the video's Dolby Vision (profile 8) dynamic metadata was dropped; it keeps its "
        "HLG picture";

    const Output json =
        quillmark(home, {"stamp", "--json", "--out", out, QString::fromStdString(clip.string())});
    ASSERT_EQ(json.status, 0) << json.err;
    // One line per file as it finishes, then the totals.
    const std::string firstLine = json.out.substr(0, json.out.find('\n'));
    const QJsonObject file = QJsonDocument::fromJson(QByteArray::fromStdString(firstLine)).object();
    // The notes array must hold exactly the one note, word for word.
    EXPECT_EQ(file["notes"].toArray(), QJsonArray{QString::fromStdString(note)}) << json.out;

    // The same clip is stamped again into the same folder without --json. The note then goes to
    // standard error, prefixed with the command name.
    const Output plain = quillmark(home, {"stamp", "--out", out, QString::fromStdString(clip.string())});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find("quillmark stamp: " + note), std::string::npos) << plain.err;
}

// An unknown preset passes option parsing but fails the video when it is encoded. That gives
// status 1 rather than the usage status 2, the quoted reason on standard error, and nothing in the
// album.
TEST(VideoStampCommand, AnUnknownPresetFailsTheVideoWithItsReason) {
    QTemporaryDir home;
    const fs::path root = home.path().toStdString();
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane Doe"}).status, 0);
    const fs::path clip = root / "clip.mp4";
    ASSERT_TRUE(qm::test::writeTestClip(clip, {}));
    const Output result =
        quillmark(home, {"stamp", "--preset", "warp", QString::fromStdString(clip.string())});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("unknown encoder preset \"warp\""), std::string::npos) << result.err;
    EXPECT_TRUE(qm::test::folderEntries(root / "Pictures" / "Quillmark").empty());
}

} // namespace
