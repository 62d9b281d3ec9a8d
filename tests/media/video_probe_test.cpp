/*
 * Tests videoSize, videoThumbnail and isVideoFile on files written into a temporary home, mostly
 * clips made by test::writeTestClip. The turn cases check that size and thumbnail come out upright
 * for each display matrix. The content cases check that a video is recognised by its content
 * rather than its file name. The remaining tests cover pixel aspect, decoding of the first frame,
 * and the console line printed when no thumbnail can be made.
 */
#include "media/video_probe.h"
#include "support/console_capture.h"
#include "support/temp_home.h"
#include "support/video_test_clip.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

// A matrix of nullopt writes the clip with no display matrix at all.
struct TurnCase {
    const char* name;
    std::optional<std::array<int, 4>> matrix;
    QSize displaySize;
    QPoint marker; ///< where the stored top-left marker shows, a few pixels in from its corner
    QSize stored{320, 240};
    int frames = 30;
};

class VideoProbeTurns : public ::testing::TestWithParam<TurnCase> {
protected:
    // The fixture is created anew for each test, so every test writes its clip.mp4 into its own
    // directory.
    test::TempHome home_;
};

TEST_P(VideoProbeTurns, SizeAndThumbnailAreUpright) {
    const TurnCase& row = GetParam();
    test::TestClipSpec spec;
    spec.displayMatrix = row.matrix;
    spec.size = row.stored;
    spec.frames = row.frames;
    const auto path = home_.path() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(path, spec));

    auto size = videoSize(path);
    ASSERT_TRUE(size) << size.error().describe();
    EXPECT_EQ(*size, row.displaySize);

    auto thumbnail = videoThumbnail(path);
    ASSERT_TRUE(thumbnail) << thumbnail.error().describe();
    ASSERT_EQ(thumbnail->size(), row.displaySize);
    // The stored top-left marker must land where the turn puts it. After a clockwise quarter turn
    // of 320 × 240, it lands at the top-right, x 235 of 240.
    EXPECT_GT(qGray(thumbnail->pixel(row.marker)), 230) << "the marker";
    // The first frame's grey pattern, away from the marker: the bands of frame 0, not of a later frame.
    const QPoint centre(row.displaySize.width() / 2, row.displaySize.height() / 2);
    EXPECT_LT(qGray(thumbnail->pixel(centre)), 230);
}

// In the half turn, the marker moves to the bottom-right corner, (315, 235).
INSTANTIATE_TEST_SUITE_P(
    Turns, VideoProbeTurns,
    ::testing::Values(
        TurnCase{"Stored", std::nullopt, QSize(320, 240), QPoint(4, 4)},
        // A 320 × 240 track recorded upright on a phone (quarter turn clockwise) shows 240 × 320.
        TurnCase{"PortraitPhone", std::array<int, 4>{0, 1, -1, 0}, QSize(240, 320), QPoint(235, 4)},
        TurnCase{"QuarterCounterClockwise", std::array<int, 4>{0, -1, 1, 0}, QSize(240, 320), QPoint(4, 315)},
        // A 1920 × 1080 track turned a quarter reports 1080 × 1920.
        TurnCase{"FullHdPortraitPhone", std::array<int, 4>{0, 1, -1, 0}, QSize(1080, 1920), QPoint(1075, 4),
                 QSize(1920, 1080), 1},
        TurnCase{"HalfTurn", std::array<int, 4>{-1, 0, 0, -1}, QSize(320, 240), QPoint(315, 235)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoProbe, FirstFrameIsTheFirstFrame) {
    test::TempHome home;
    const auto path = home.path() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(path, {}));
    auto thumbnail = videoThumbnail(path);
    ASSERT_TRUE(thumbnail) << thumbnail.error().describe();
    for (const QPoint point : {QPoint(100, 100), QPoint(203, 61), QPoint(300, 220)}) {
        // Inside a band (the pattern steps every 8 pixels), where compression leaves the level alone.
        const QPoint inside((point.x() / 8) * 8 + 4, (point.y() / 8) * 8 + 4);
        EXPECT_NEAR(qGray(thumbnail->pixel(inside)), test::patternGrey(inside.x(), inside.y(), 0), 6);
    }
}

struct ContentCase {
    const char* name;
    const char* fileName;
    bool video;
    std::function<void(const std::filesystem::path&)> make;
};

class VideoProbeContent : public ::testing::TestWithParam<ContentCase> {
protected:
    test::TempHome home_;
};

TEST_P(VideoProbeContent, TellsVideosByTheirContent) {
    const auto path = home_.path() / GetParam().fileName;
    GetParam().make(path);
    // Both checks must agree with the expectation whatever the file name suggests.
    EXPECT_EQ(isVideoFile(path), GetParam().video);
    EXPECT_EQ(videoSize(path).has_value(), GetParam().video);
}

// 120 × 90 stored with 4:3 pixels shows 160 × 90; turned a quarter, 90 × 160.
TEST(VideoProbe, SizeAndThumbnailFollowThePixelAspect) {
    test::TempHome home;
    for (const bool turned : {false, true}) {
        test::TestClipSpec spec;
        spec.size = QSize(120, 90);
        spec.pixelAspect = AVRational{4, 3};
        if (turned)
            spec.displayMatrix = std::array<int, 4>{0, 1, -1, 0};
        const auto path = home.path() / (turned ? "turned.mp4" : "wide.mp4");
        ASSERT_TRUE(test::writeTestClip(path, spec));
        // 120 × 4/3 = 160 columns are shown. With the quarter turn, width and height swap to 90 ×
        // 160.
        const QSize shown = turned ? QSize(90, 160) : QSize(160, 90);
        const auto size = videoSize(path);
        ASSERT_TRUE(size) << size.error().describe();
        EXPECT_EQ(*size, shown);
        const auto thumbnail = videoThumbnail(path);
        ASSERT_TRUE(thumbnail) << thumbnail.error().describe();
        EXPECT_EQ(thumbnail->size(), shown);
    }
}

TEST(VideoProbe, AThumbnailThatCannotBeMadeIsToldOnTheConsole) {
    test::TempHome home;
    const auto path = home.path() / "notes.mp4";
    // Plain text given a video file name, so that opening it fails.
    std::ofstream(path) << "plain words\n";
    test::ConsoleCapture console;
    const auto thumbnail = videoThumbnail(path);
    ASSERT_FALSE(thumbnail);
    // Exactly one console line is expected: the fixed prefix followed by the same error
    // description that the call returns.
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"*** Error generating thumbnail: " + thumbnail.error().describe()});
}

// Writes a 64 × 48 picture in the given format, whatever extension the path has.
void image(const std::filesystem::path& path, const char* format) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(QString::fromStdString(path.string()), format);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoProbeContent,
    ::testing::Values(ContentCase{"Mp4", "clip.mp4", true, [](const auto& p) { test::writeTestClip(p, {}); }},
                      ContentCase{"MatroskaNamedTxt", "notes.txt", true,
                                  [](const auto& p) {
                                      test::TestClipSpec spec;
                                      // A Matroska clip under a .txt name must still count as a
                                      // video.
                                      spec.container = "matroska";
                                      test::writeTestClip(p, spec);
                                  }},
                      ContentCase{"Jpeg", "photo.jpg", false, [](const auto& p) { image(p, "JPEG"); }},
                      ContentCase{"PngNamedMp4", "photo.mp4", false, [](const auto& p) { image(p, "PNG"); }},
                      ContentCase{"AudioOnly", "song.m4a", false,
                                  [](const auto& p) {
                                      test::TestClipSpec spec;
                                      // With the video codec cleared and one second of audio, the
                                      // file has sound but no video track, so it must not count as
                                      // a video.
                                      spec.videoCodec.clear();
                                      spec.audioSeconds = 1;
                                      test::writeTestClip(p, spec);
                                  }},
                      ContentCase{"Text", "readme.txt", false,
                                  [](const auto& p) { std::ofstream(p) << "plain words\n"; }},
                      ContentCase{"Missing", "absent.mov", false, [](const auto&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm
