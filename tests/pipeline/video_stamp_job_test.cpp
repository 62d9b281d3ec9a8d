/*
 * Runs StampJobRunner end to end over generated clips and a photo. The runner's callbacks are
 * pumped by a ManualMainQueue on the test thread. run gathers start and end events, per-file
 * progress and the final results into a Recorded, and changedArea compares decoded frames to find
 * where the stamp was drawn. The tests check processing order, where outputs land, the stamp count
 * setting, stopping by destroying the runner, and the console lines for the element frame, a
 * fallback save and a failed video.
 */
#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "media/video_element.h"
#include "pipeline/photo_geometry.h"
#include "pipeline/stamp_job_runner.h"
#include "platform/manual_main_queue.h"
#include "support/console_capture.h"
#include "support/photo_fixtures.h"
#include "support/stamp_job_fixture.h"
#include "support/temp_home.h"
#include "support/video_test_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Prepares the store for stamping, then builds a job whose output goes to an album under
// `library`.
StampJob videoJob(SettingsStore& store, std::vector<fs::path> inputs, const fs::path& library) {
    test::prepareStampStore(store);
    return test::makeStampJob(store, std::move(inputs), OutputPolicy::album(library));
}

struct Recorded {
    std::vector<std::string> events; ///< "start NAME" and "end NAME", in order
    // Keyed by input file name; each entry lists that file's progress reports in arrival order.
    std::map<std::string, std::vector<VideoStampProgress>> progress;
    // Stays empty until the finished callback fires, which is how run and the tests tell a
    // finished job from a stopped one.
    std::optional<std::vector<StampItemResult>> results;
};

// Runs `job` to the end, or drops the runner once `stopWhen` says so.
Recorded run(StampJob job, SettingsStore& store, const std::function<bool(const Recorded&)>& stopWhen = {}) {
    // Work the runner posts to the shared main queue runs only when the loop below calls
    // runPending, so every callback runs on this thread.
    ManualMainQueue queue;
    MainQueue::setShared(&queue);
    Recorded record;
    {
        StampJobRunner runner(std::move(job), store);
        runner.start(
            {[&](const fs::path& input) { record.events.push_back("start " + input.filename().string()); },
             [&](const StampItemResult& result, int, int) {
                 record.events.push_back("end " + result.input.filename().string());
             },
             [&](const std::vector<StampItemResult>& results) { record.results = results; },
             [&](const fs::path& input, const VideoStampProgress& progress) {
                 record.progress[input.filename().string()].push_back(progress);
             }});
        // A 60 second cap stops a job that never finishes from hanging the test; results then stay
        // empty.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Ends on the finished callback, on stopWhen, or at the deadline, whichever comes first.
        while (!record.results && !(stopWhen && stopWhen(record)) && std::chrono::steady_clock::now() < end) {
            queue.runPending();
            // Short sleep between pumps so the loop does not spin while the job runs elsewhere.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Cleared so nothing later reaches this queue after it is destroyed.
    MainQueue::setShared(nullptr);
    return record;
}

// Returns the bounding box of every pixel whose largest channel difference is above `threshold`;
// for example, going from (10,10,10) to (70,10,10) differs by 60, which counts at threshold 48. It
// walks `before`'s size, so `after` must be at least as large.
QRect changedArea(const QImage& before, const QImage& after, int threshold) {
    QRect area;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))}) > threshold)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

TEST(VideoStampJob, PhotosFirstThenVideosOneByOneStampedWhereThePreviewShowsThem) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::TestClipSpec upright;
    // A quarter-turn display matrix makes the clip show as 240 × 320.
    upright.displayMatrix = std::array<int, 4>{0, 1, -1, 0}; // recorded upright on a phone: shows 240 × 320
    const fs::path portrait = home.path() / "portrait.mp4";
    const fs::path landscape = home.path() / "landscape.mov";
    ASSERT_TRUE(test::writeTestClip(portrait, upright));
    test::TestClipSpec mov;
    mov.container = "mov";
    ASSERT_TRUE(test::writeTestClip(landscape, mov));
    const fs::path photo = home.path() / "photo.jpg";
    test::writeJpegFixture(photo, test::photoLikeImage(480, 320), {});

    // Given as video, photo, video: the expected events show the photo is stamped first, while
    // results keep input order, so results[0] is the portrait video.
    StampJob job = videoJob(store, {portrait, photo, landscape}, home.library());
    const StampDesign design = job.design;
    const Recorded record = run(std::move(job), store);

    ASSERT_TRUE(record.results);
    EXPECT_EQ(record.events,
              (std::vector<std::string>{"start photo.jpg", "end photo.jpg", "start portrait.mp4",
                                        "end portrait.mp4", "start landscape.mov", "end landscape.mov"}));
    const auto& results = *record.results;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].kind, MediaKind::Video);
    EXPECT_EQ(results[1].kind, MediaKind::Photo);
    for (const auto& result : results)
        ASSERT_TRUE(result.output) << result.input << ": " << result.output.error().describe();
    EXPECT_EQ(results[0].output->extension(), ".mp4");
    // Album output goes into the "Quillmark" folder inside the library.
    EXPECT_EQ(results[0].output->parent_path(), home.library() / "Quillmark");
    // One count for each stamped item: two videos and one photo.
    EXPECT_EQ(store.getInt("setStampCount"), 3);
    for (const char* name : {"portrait.mp4", "landscape.mov"}) {
        ASSERT_FALSE(record.progress.at(name).empty()) << name;
        // The last progress report of each video marks completion.
        EXPECT_DOUBLE_EQ(record.progress.at(name).back().fraction, 1.0) << name;
    }

    // The stamp changes the upright picture only inside the frames the preview maps to, measured from the
    // video's bottom edge.
    for (const auto& [index, matrix] :
         {std::pair{0, *upright.displayMatrix}, std::pair{2, std::array{1, 0, 0, 1}}}) {
        const test::DecodedClip before = test::decodeClip(results[index].input);
        const test::DecodedClip after = test::decodeClip(*results[index].output);
        ASSERT_EQ(after.frames.size(), before.frames.size());
        // Frames are compared in shown orientation, the same one the preview lays out.
        const QImage shownBefore = test::uprightFrame(before.frames[0], matrix);
        const QImage shownAfter = test::uprightFrame(after.frames[0], matrix);
        const QSizeF shown(shownBefore.size());
        const QSizeF preview = fitPreviewSize(design.screen, shown);
        QRect allowed;
        for (const QRectF& previewFrame : design.previewFrames(shown)) {
            const QRectF element = videoElementFrame(previewFrame, preview, shown);
            // Flips from a bottom-edge origin to image rows: with a shown height of 320, an
            // element at y 10 with height 30 covers rows 280 to 309.
            allowed |= QRectF(element.x(), shown.height() - element.y() - element.height(), element.width(),
                              element.height())
                           .toAlignedRect();
        }
        allowed.adjust(-3, -3, 3, 3); // chroma samples reach a pixel or two beyond an edge
        // A threshold of 48 ignores re-encoding noise and counts only the stamp's pixels.
        const QRect changed = changedArea(shownBefore, shownAfter, 48);
        ASSERT_FALSE(changed.isEmpty()) << results[index].input << ": the stamp was drawn";
        EXPECT_TRUE(allowed.contains(changed))
            << results[index].input << ": changed " << changed.x() << "," << changed.y() << " "
            << changed.width() << "x" << changed.height() << " outside " << allowed.x() << "," << allowed.y()
            << " " << allowed.width() << "x" << allowed.height();
        EXPECT_GT(changed.height(), 0);
        // The stamp sits in the bottom-left corner, within 40 pixels of both edges.
        EXPECT_GE(changed.bottom(), shownBefore.height() - 40) << "near the bottom edge";
        EXPECT_LE(changed.left(), 40) << "near the left edge";
    }
}

TEST(VideoStampJob, DroppingTheRunnerStopsAVideoAndLeavesNothing) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::TestClipSpec longer;
    // 300 frames at 30 fps is a 10 s clip at 640 × 480, long enough for a progress report to
    // arrive well before the end.
    longer.size = QSize(640, 480);
    longer.frames = 300;
    longer.frameRate = 30;
    const fs::path clip = home.path() / "long.mp4";
    ASSERT_TRUE(test::writeTestClip(clip, longer));

    // stopWhen is true at the first progress report, so the runner is destroyed partway through
    // the video.
    const Recorded record = run(videoJob(store, {clip}, home.library()), store,
                                [](const Recorded& r) { return !r.progress.empty(); });
    EXPECT_FALSE(record.results) << "stopped before the end";
    // A stopped video leaves no partial file in the album and does not raise the stamp count.
    EXPECT_TRUE(test::folderEntries(home.library() / "Quillmark").empty());
    EXPECT_EQ(store.getInt("setStampCount"), 0);
}

// The console tells the stamp element's frame, a video saved beside an album that cannot be made ("Save
// video") and a video that failed ("Failed from librarry").
TEST(VideoStampJob, ConsoleLinesForTheFrameTheSaveAndTheFailure) {
    test::TempHome home;
    SettingsStore& store = home.store();
    const fs::path clip = home.path() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(clip, {}));
    std::vector<std::uint8_t> cut = test::fileBytes(clip);
    // Keeping only the first half of the clip gives a file that cannot be stamped.
    cut.resize(cut.size() / 2);
    const fs::path broken = home.path() / "broken.mp4";
    test::writeBytes(broken, cut);
    // A regular file takes the album folder's path, so the album cannot be made and the good video
    // is saved directly in the library.
    std::ofstream(home.library() / "Quillmark") << "a file in the album's place";

    test::ConsoleCapture console;
    StampJob job = videoJob(store, {clip, broken}, home.library());
    const QSizeF shown(320, 240);
    // The expected frame for a 320 × 240 shown size, which both videos share because the broken
    // one is cut from the same clip.
    const QRectF frame = videoElementFrame(job.design.previewFrames(shown)[0],
                                           fitPreviewSize(job.design.screen, shown), shown);
    const Recorded record = run(std::move(job), store);
    ASSERT_TRUE(record.results);
    ASSERT_TRUE((*record.results)[0].output) << (*record.results)[0].output.error().describe();
    EXPECT_EQ((*record.results)[0].output->parent_path(), home.library());
    EXPECT_FALSE((*record.results)[1].output);

    const std::vector<std::string> lines = console.lines();
    auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    // Formatted with QString::arg so the numbers read as in the console line.
    const std::string frameLine = QStringLiteral("Element frame is (%1, %2, %3, %4)")
                                      .arg(frame.x())
                                      .arg(frame.y())
                                      .arg(frame.width())
                                      .arg(frame.height())
                                      .toStdString();
    // Two lines, so the frame is logged for the broken video too, not only the one that succeeds.
    EXPECT_EQ(count(frameLine), 2) << "one for each video of the same size: " << frameLine;
    EXPECT_EQ(count("Save video"), 1);
    EXPECT_EQ(count("Failed from librarry"), 1);
}

} // namespace
} // namespace qm
