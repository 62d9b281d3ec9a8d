/*
 * Tests the stamping pipeline end to end. StampDesign turns settings and screen metrics into stamp
 * frames and rendered overlays, and CameraDeviceName picks the device line for each photo or
 * video. StampJobRunner classifies inputs, stamps them on worker threads or in place, writes
 * outputs under an OutputPolicy and raises the stamp count in the settings store. Runner callbacks
 * travel through the shared main queue, so each run installs a ManualMainQueue and pumps it until
 * the results arrive. Pictures are compared as decoded pixels in their displayed orientation.
 */
#include "core/launch_sequence.h"
#include "core/reminders.h"
#include "core/settings_store.h"
#include "pipeline/camera_device_name.h"
#include "pipeline/stamp_job_runner.h"
#include "platform/manual_main_queue.h"
#include "platform/scheduled_notifications.h"
#include "stamp/date_stamp_formatter.h"
#include "stamp/stamp_overlays.h"
#include "support/console_capture.h"
#include "support/fake_desktop_notifier.h"
#include "support/photo_fixtures.h"
#include "support/stamp_job_fixture.h"
#include "support/temp_home.h"
#include "support/video_test_clip.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;

// PNG is saved by Qt with no orientation. Any other extension goes through the JPEG fixture, which
// records the given orientation, so stored and displayed pixels can differ.
fs::path writePhoto(const fs::path& dir, const std::string& name, QSize size, int orientation = 1) {
    const fs::path path = dir / name;
    const QImage image = test::photoLikeImage(size.width(), size.height());
    if (path.extension() == ".png") {
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    } else {
        test::JpegFixture fixture;
        fixture.orientation = orientation;
        test::writeJpegFixture(path, image, fixture);
    }
    return path;
}

// Inputs in the order they were started, the finished count passed with each item, and the full
// results, which stay empty until the done callback fires.
struct RunRecord {
    std::vector<fs::path> started;
    std::vector<int> finishedCounts;
    std::optional<std::vector<StampItemResult>> results;
};

// Runs a job to the end on this thread. The queue is pumped every millisecond for up to 30 seconds
// until results arrive. On timeout the results stay empty and the callers' ASSERTs fail. The
// runner is destroyed in the inner scope before the last pump, and the shared queue is cleared
// before the local one goes away.
RunRecord runJob(StampJob job, SettingsStore& store, std::function<void()> saved = {}) {
    ManualMainQueue queue;
    MainQueue::setShared(&queue);
    RunRecord record;
    {
        StampJobRunner runner(std::move(job), store);
        runner.start(
            {[&](const fs::path& input) { record.started.push_back(input); },
             [&](const StampItemResult&, int finished, int) { record.finishedCounts.push_back(finished); },
             [&](const std::vector<StampItemResult>& results) { record.results = results; },
             {},
             saved});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!record.results && std::chrono::steady_clock::now() < end) {
            queue.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    queue.runPending();
    MainQueue::setShared(nullptr);
    return record;
}

QImage displayed(const fs::path& path) {
    // The set flag applies the orientation, so the turned JPEG below comes back 800 × 1200. One
    // RGB format lets PNG and JPEG results compare pixel for pixel.
    return test::decodePicture(path, true).convertToFormat(QImage::Format_RGB32);
}

// The smallest rectangle holding every pixel that differs by more than `threshold` in any channel.
QRect changedArea(const QImage& before, const QImage& after, int threshold) {
    // Starts empty. Uniting an empty QRect with a pixel gives that pixel, so the result stays
    // empty when nothing changed.
    QRect area;
    for (int y = 0; y < before.height(); ++y) {
        // Callers pass two equal-sized displayed() images, whose 32-bit scan lines read directly
        // as QRgb.
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < before.width(); ++x) {
            if (std::abs(qRed(a[x]) - qRed(b[x])) > threshold ||
                std::abs(qGreen(a[x]) - qGreen(b[x])) > threshold ||
                std::abs(qBlue(a[x]) - qBlue(b[x])) > threshold)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

TEST(StampDesign, FollowsTheSettingsOfTemplatePositionOpacityAndDate) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const QSizeF photo(4000, 3000); // preview 390 × 292.5

    // Default ScreenMetrics give a 390 × 844 screen. The preview is the photo fitted to that
    // width, so 4000 × 3000 becomes 390 × 292.5.
    auto standard = StampDesign::fromSettings(store, ScreenMetrics{});
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->overlays->stampElement(), StampRenderer::Element::ViewStamp);
    EXPECT_DOUBLE_EQ(standard->overlays->stampOpacity(), 1.0);
    EXPECT_EQ(standard->screen, QSizeF(390, 844));
    auto frames = standard->previewFrames(photo);
    ASSERT_EQ(frames.size(), 1u) << "the date stamp is off on a fresh installation";
    EXPECT_NEAR(frames[0].width(), 185, 1e-9);
    EXPECT_NEAR(frames[0].left(), 0, 1e-9);
    EXPECT_NEAR(frames[0].bottom(), 292.5, 1e-9);

    // Template, opacity, date, position and offsets all change at once. The 320-point screen
    // shrinks the preview to 320 × 240.
    ASSERT_TRUE(store.setString("setLogoPosition", "Top to Text"));
    ASSERT_TRUE(store.setInt("setStampTransValue", 40));
    ASSERT_TRUE(store.setBool("getDateTimeStamp", true));
    ASSERT_TRUE(store.setString("position", "Top Right"));
    ASSERT_TRUE(store.setInt("setYvalue", 12)); // the horizontal offset
    ASSERT_TRUE(store.setInt("setXvalue", 7));  // the vertical offset
    auto changed = StampDesign::fromSettings(store, ScreenMetrics{320, 568, 0, false});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->overlays->stampElement(), StampRenderer::Element::ViewStampTop);
    EXPECT_DOUBLE_EQ(changed->overlays->stampOpacity(), 0.4);
    EXPECT_EQ(changed->screen, QSizeF(320, 568));
    frames = changed->previewFrames(photo); // preview 320 × 240
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[0].width(), 150, 1e-9);
    // Right-aligned: 320 less the width 150, less the 12-point offset, less a fixed 5-point margin
    // gives a left edge of 153.
    EXPECT_NEAR(frames[0].left(), 320 - 150 - 12 - 5, 1e-9);
    EXPECT_NEAR(frames[0].top(), 7, 1e-9);
    // The date keeps the bottom-right corner wherever the stamp is placed.
    EXPECT_NEAR(frames[1].width(), 90, 1e-9) << "30 % of 300";
    EXPECT_NEAR(frames[1].right(), 320 - 5, 1e-9) << "the date sits bottom right";
    EXPECT_NEAR(frames[1].bottom(), 240, 1e-9);
}

TEST(StampDesign, FullSliderIsCappedAtTheContainerAndGetsTheWidthCorrection) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const QSizeF photo(4000, 3000);
    // The 20-point preview allowance scaled to photo pixels by 4000 / 390 and taken from the
    // width: about 3794.87.
    const double limit = 4000 - 20 * 4000.0 / 390;
    // 130 is over the cap and must give the same frame as 100, which is 370 = 390 − 20 points in
    // the preview.
    for (int percent : {100, 130}) {
        ASSERT_TRUE(store.setInt("setStampSliderValue", percent));
        auto design = StampDesign::fromSettings(store, ScreenMetrics{});
        ASSERT_TRUE(design);
        EXPECT_NEAR(design->previewFrames(photo)[0].width(), 370, 1e-9) << percent;
        const QRectF element = design->elementFrames(photo)[0];
        EXPECT_NEAR(element.width(), limit, 1e-6) << percent;
        EXPECT_NEAR(element.bottom(), 3000, 1e-6) << percent;
    }
}

TEST(StampDesign, ElementFramesOfTheLandscapeCase) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    ASSERT_TRUE(store.setBool("getDateTimeStamp", true));
    auto design = StampDesign::fromSettings(store, ScreenMetrics{});
    ASSERT_TRUE(design);
    const QSizeF photo(4000, 3000);
    // Preview points to photo pixels, about 10.26.
    const double m = 4000.0 / 390;
    const QSizeF stampSource = design->overlays->stampSize();
    const QSizeF dateSource = design->overlays->dateSize();

    const auto frames = design->elementFrames(photo);
    ASSERT_EQ(frames.size(), 2u);
    // Stamp: 185 points wide (half of 390 − 20), at the preview's bottom-left corner.
    const double stampHeight = 185 * stampSource.height() / stampSource.width();
    EXPECT_NEAR(frames[0].x(), 0, 1e-6);
    EXPECT_NEAR(frames[0].width(), 185 * m, 1e-6);
    EXPECT_NEAR(frames[0].height(), stampHeight * m, 1e-6);
    EXPECT_NEAR(frames[0].bottom(), 3000, 1e-6);
    // Date: 111 points wide (30 % of 370), bottom-right, 5 points in from the right edge.
    const double dateHeight = 111 * dateSource.height() / dateSource.width();
    // (390 − 111 − 5) × m puts the date's left edge near 2810.26 pixels.
    EXPECT_NEAR(frames[1].x(), (390 - 111 - 5) * m, 1e-6);
    EXPECT_NEAR(frames[1].width(), 111 * m, 1e-6);
    EXPECT_NEAR(frames[1].height(), dateHeight * m, 1e-6);
    EXPECT_NEAR(frames[1].bottom(), 3000, 1e-6);

    // elements() pairs each frame with a render function that paints at any pixel size and clip
    // rectangle on request.
    const StampRenderer renderer;
    const auto elements = design->elements(photo, renderer);
    ASSERT_EQ(elements.size(), 2u);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].frame, frames[i]);
        // Painted at the final pixel size on demand, any part of it.
        const QSize size = frames[i].toRect().size();
        // The lower-right quarter painted alone must equal that area cut from a full render, so a
        // clipped render neither shifts nor rescales.
        const QRect lowerRight(QPoint(size.width() / 2, size.height() / 2), size / 2);
        const QImage part = elements[i].render(size, lowerRight);
        EXPECT_EQ(part.size(), lowerRight.size());
        const QImage whole = elements[i].render(size, QRect(QPoint(0, 0), size));
        ASSERT_EQ(whole.size(), size);
        EXPECT_EQ(part, whole.copy(lowerRight).convertToFormat(part.format()));
    }
}

TEST(StampDesign, OpacityIsBakedIntoTheRenderedPixels) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const StampRenderer renderer;
    // Renders the first element at its own frame size for a 1200 × 800 photo and returns its
    // highest alpha. The store is read afresh on every call.
    auto maxAlpha = [&] {
        auto design = StampDesign::fromSettings(store, ScreenMetrics{});
        const OverlayElement element = design->elements({1200, 800}, renderer)[0];
        const QSize size = element.frame.toRect().size();
        const QImage image = element.render(size, QRect(QPoint(0, 0), size));
        int alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
        return alpha;
    };
    EXPECT_EQ(maxAlpha(), 255);
    ASSERT_TRUE(store.setInt("setStampTransValue", 40));
    // Opacity 40 becomes 0.4 × 255 = 102 in the pixels themselves.
    EXPECT_EQ(maxAlpha(), 102);
}

TEST(CameraDeviceName, AnItemsPreviewNamesItsOwnCameraOnlyWhenTheSourceIsInUse) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // canon.jpg carries camera tags and plain.jpg none. Both share the same pixels, so only the
    // stamp can differ.
    ensureFirstLaunchState(store, 390, "Pixel 8");
    store.setString("setShotByName", "Jane Doe");
    const fs::path canon = home.path() / "canon.jpg";
    const fs::path plain = home.path() / "plain.jpg";
    const QImage picture = test::photoLikeImage(320, 240, 2);
    test::writeCameraPhoto(canon, picture, "Canon", "Canon EOS R5");
    test::writeCameraPhoto(plain, picture, "", "");
    // One stamp laid out with the camera name passed in, one from the stored settings. They must
    // differ, or the checks below prove nothing.
    const QImage named =
        StampOverlays(store, 390, DateStampFormatter(), std::string("Canon EOS R5")).renderStamp(300);
    const QImage stored = StampOverlays(store, 390).renderStamp(300);
    ASSERT_NE(named, stored);
    auto shown = [&](const fs::path& path) {
        return CameraDeviceName::itemOverlays(store, 390, path, false)->renderStamp(300);
    };
    EXPECT_EQ(shown(canon), stored) << "the source is off";
    store.setBool("setDeviceNameFromCamera", true);
    EXPECT_EQ(shown(canon), named) << "the item's own camera";
    EXPECT_EQ(shown(plain), stored) << "an item naming no camera keeps the stored name";
}

TEST(StampJobRunner, ClassifiesByContentNotByName) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    writePhoto(root, "photo.jpg", {64, 48});
    // The same JPEG bytes under a .txt name, so only the content can mark it a photo.
    fs::copy_file(root / "photo.jpg", root / "photo-named.txt");
    writePhoto(root, "picture.png", {64, 48});
    {
        // The start of an MP4: an "ftyp" box.
        std::ofstream mp4(root / "clip.bin", std::ios::binary);
        const char box[] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                            0, 0, 2, 0,    'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
        mp4.write(box, sizeof box);
        mp4 << std::string(1000, '\0');
    }
    // Text under a .jpg name, an empty file, a folder named .jpg and a missing path are all
    // Unknown. isPhoto agrees with classify in every row.
    std::ofstream(root / "notes.jpg") << "not a picture, only text\n";
    std::ofstream(root / "empty.jpg");
    fs::create_directory(root / "folder.jpg");
    const std::pair<const char*, MediaKind> rows[] = {
        {"photo.jpg", MediaKind::Photo},    {"photo-named.txt", MediaKind::Photo},
        {"picture.png", MediaKind::Photo},  {"clip.bin", MediaKind::Video},
        {"notes.jpg", MediaKind::Unknown},  {"empty.jpg", MediaKind::Unknown},
        {"folder.jpg", MediaKind::Unknown}, {"missing.jpg", MediaKind::Unknown},
    };
    for (const auto& [name, kind] : rows) {
        EXPECT_EQ(StampJobRunner::classify(root / name), kind) << name;
        EXPECT_EQ(StampJobRunner::isPhoto(root / name), kind == MediaKind::Photo) << name;
    }
}

TEST(StampJobRunner, PngKeepsEveryPixelOutsideTheStampFrame) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const fs::path input = writePhoto(home.path(), "in.png", {900, 600});
    StampJob job = test::makeStampJob(store, {input}, OutputPolicy::album(home.library()));
    // Taken before the job is moved into runJob.
    const QRectF frame = job.design.elementFrames({900, 600})[0];

    const RunRecord record = runJob(std::move(job), store);
    ASSERT_TRUE(record.results);
    ASSERT_EQ(record.results->size(), 1u);
    const auto& output = (*record.results)[0].output;
    ASSERT_TRUE(output) << output.error().describe();
    EXPECT_EQ(output->extension(), ".png");
    // Album outputs go to a fixed subfolder of the library and keep the PNG extension.
    EXPECT_EQ(output->parent_path(), home.library() / "Quillmark");

    const QImage before = displayed(input);
    const QImage after = displayed(*output);
    ASSERT_EQ(after.size(), before.size());
    // Threshold 0 because PNG is lossless, so every changed pixel must lie inside the frame.
    const QRect changed = changedArea(before, after, 0);
    ASSERT_FALSE(changed.isEmpty()) << "the stamp was drawn";
    // toAlignedRect rounds the fractional frame outward, which allows edge pixels the stamp only
    // partly covers.
    const QRect allowed = frame.toAlignedRect();
    EXPECT_TRUE(allowed.contains(changed))
        << "changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x"
        << changed.height() << " outside the frame " << allowed.x() << "," << allowed.y() << " "
        << allowed.width() << "x" << allowed.height();
    // More than half the frame width changed, so the stamp was drawn at size.
    EXPECT_GT(changed.width(), allowed.width() / 2) << "the stamp spans its frame";
    // The one saved output raises the stamp count to 1.
    EXPECT_EQ(store.getInt("setStampCount"), 1);
}

TEST(StampJobRunner, EachPhotoTellsItsStampElementFrame) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const fs::path input = writePhoto(home.path(), "in.jpg", {900, 600});
    StampJob job = test::makeStampJob(store, {input}, OutputPolicy::album(home.library()));
    const QRectF frame = job.design.elementFrames({900, 600})[0];
    // Collects the lines printed during the run. Exactly one is expected: the element frame in
    // photo pixels, formatted with QString::arg.
    test::ConsoleCapture console;
    const RunRecord record = runJob(std::move(job), store);
    ASSERT_TRUE(record.results);
    ASSERT_TRUE((*record.results)[0].output);
    EXPECT_EQ(console.lines(), std::vector<std::string>{QStringLiteral("Element frame is (%1, %2, %3, %4)")
                                                            .arg(frame.x())
                                                            .arg(frame.y())
                                                            .arg(frame.width())
                                                            .arg(frame.height())
                                                            .toStdString()});
}

TEST(StampJobRunner, QuarterTurnedPhotoGetsTheStampAtItsDisplayedBottomLeft) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    // Stored 1200 × 800, shown 800 × 1200 (orientation 6: turned 90° clockwise).
    const fs::path input = writePhoto(home.path(), "turned.jpg", {1200, 800}, 6);
    StampJob job = test::makeStampJob(store, {input}, OutputPolicy::album(home.library()));
    // The frame follows the displayed size, 800 × 1200, not the stored 1200 × 800.
    const QRectF frame = job.design.elementFrames({800, 1200})[0];
    EXPECT_NEAR(frame.left(), 0, 1e-6);
    EXPECT_NEAR(frame.bottom(), 1200, 1e-6);

    const RunRecord record = runJob(std::move(job), store);
    ASSERT_TRUE(record.results);
    const auto& output = (*record.results)[0].output;
    ASSERT_TRUE(output) << output.error().describe();
    const QImage before = displayed(input);
    const QImage after = displayed(*output);
    ASSERT_EQ(after.size(), QSize(800, 1200));
    // Threshold 24 ignores the small shifts that JPEG re-encoding leaves.
    const QRect changed = changedArea(before, after, 24);
    ASSERT_FALSE(changed.isEmpty());
    // JPEG re-encodes whole 16 × 16 blocks under the stamp; nothing beyond them changes visibly.
    const QRect allowed = frame.toAlignedRect().adjusted(-16, -16, 16, 16);
    EXPECT_TRUE(allowed.contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                           << changed.width() << "x" << changed.height();
    // A left edge under 40 and a bottom past 1140 pin the stamp to the displayed bottom-left
    // corner, not the stored one.
    EXPECT_LT(changed.left(), 40);
    EXPECT_GT(changed.bottom(), 1200 - 60);
}

TEST(StampJobRunner, StampCountStopsAtTheLimit) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    // Starts at the int64 maximum. One more save must leave it there.
    ASSERT_TRUE(store.setInt("setStampCount", kMax));
    const fs::path input = writePhoto(home.path(), "a.png", {300, 200});
    const RunRecord record =
        runJob(test::makeStampJob(store, {input}, OutputPolicy::album(home.library())), store);
    ASSERT_TRUE(record.results);
    ASSERT_TRUE((*record.results)[0].output);
    EXPECT_EQ(store.getInt("setStampCount"), kMax);
}

TEST(StampJobRunner, FailuresAreReportedInInputOrderAndNotCounted) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    ASSERT_TRUE(store.setInt("setStampCount", 5));
    const fs::path root = home.path();
    // Text under a .jpg name is Unknown and fails as Unsupported.
    std::ofstream(root / "notes.jpg") << "text";
    {
        // A JPEG cut off in the middle of its data.
        const fs::path whole = writePhoto(root, "whole.jpg", {400, 300});
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The first third of a valid JPEG. It is started among the photos, as expectedStart shows,
        // but fails on decoding.
        std::ofstream(root / "cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    const std::vector<fs::path> inputs = {root / "notes.jpg", writePhoto(root, "a.jpg", {400, 300}),
                                          root / "missing.jpg", root / "cut.jpg",
                                          writePhoto(root, "b.png", {300, 400})};
    StampJob job = test::makeStampJob(store, inputs, OutputPolicy::album(home.library()));
    // A single worker fixes the start order, so expectedStart can be compared exactly.
    job.parallelism = 1;
    const RunRecord record = runJob(std::move(job), store);
    ASSERT_TRUE(record.results);
    ASSERT_EQ(record.results->size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ((*record.results)[i].input, inputs[i]);
    const auto& r = *record.results;
    EXPECT_FALSE(r[0].output);
    EXPECT_EQ(r[0].output.error().code, ErrorCode::Unsupported);
    EXPECT_TRUE(r[1].output);
    EXPECT_FALSE(r[2].output);
    EXPECT_EQ(r[2].output.error().code, ErrorCode::NotFound);
    EXPECT_FALSE(r[3].output) << "a truncated photo is an error";
    EXPECT_TRUE(r[4].output);
    EXPECT_EQ(store.getInt("setStampCount"), 7) << "only the two saved photos count";

    // Photos are taken first (in the given order), then the files that are neither photo nor video.
    const std::vector<fs::path> expectedStart = {inputs[1], inputs[3], inputs[4], inputs[0], inputs[2]};
    EXPECT_EQ(record.started, expectedStart);
    // Each item, failed or not, raises the finished count by one, even though items start out of
    // input order.
    EXPECT_EQ(record.finishedCounts, (std::vector<int>{1, 2, 3, 4, 5}));

    std::vector<fs::path> album;
    for (const auto& entry : fs::directory_iterator(home.library() / "Quillmark"))
        album.push_back(entry.path());
    // Only the two successful saves leave files behind.
    EXPECT_EQ(album.size(), 2u) << "the failed files leave nothing behind";
}

TEST(StampJobRunner, WithoutAccessToTheLibraryNothingIsSavedOrCounted) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    // A regular file where a folder is needed makes creating the album folders fail.
    std::ofstream(home.path() / "blocker") << "a file where the library's parent should be";
    const std::vector<fs::path> inputs = {writePhoto(home.path(), "a.jpg", {400, 300}),
                                          writePhoto(home.path(), "b.jpg", {400, 300})};
    const RunRecord record = runJob(
        test::makeStampJob(store, inputs, OutputPolicy::album(home.path() / "blocker" / "Pictures")), store);
    ASSERT_TRUE(record.results);
    for (const auto& result : *record.results) {
        ASSERT_FALSE(result.output);
        // Every input fails with PermissionDenied, and with nothing saved the count stays 0.
        EXPECT_EQ(result.output.error().code, ErrorCode::PermissionDenied);
    }
    EXPECT_EQ(store.getInt("setStampCount"), 0);
}

TEST(StampJobRunner, FolderOutputIsNamedAfterTheInputsAndNeverOverwrites) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const fs::path out = home.path() / "out" / "nested";
    fs::create_directories(home.path() / "one");
    fs::create_directories(home.path() / "two");
    const std::vector<fs::path> inputs = {writePhoto(home.path() / "one", "beach.jpg", {400, 300}),
                                          writePhoto(home.path() / "two", "beach.jpg", {400, 300})};
    fs::create_directories(out);
    // An existing beach.jpg, plus two inputs of that same name from different folders.
    std::ofstream(out / "beach.jpg") << "already here";
    StampJob job = test::makeStampJob(store, inputs, OutputPolicy::folder(out));
    const RunRecord record = runJob(std::move(job), store);
    ASSERT_TRUE(record.results);
    std::set<std::string> names;
    for (const auto& result : *record.results) {
        ASSERT_TRUE(result.output) << result.output.error().describe();
        EXPECT_EQ(result.output->parent_path(), out);
        names.insert(result.output->filename().string());
    }
    // Neither output takes the plain name. They are numbered from _2 upward, and which input gets
    // which number is not checked.
    EXPECT_EQ(names, (std::set<std::string>{"beach_2.jpg", "beach_3.jpg"}));
    std::ifstream kept(out / "beach.jpg");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "already here");
    EXPECT_FALSE(fs::exists(home.library() / "Quillmark")) << "the album is not touched";
    EXPECT_EQ(store.getInt("setStampCount"), 2);
}

// One row. Rows not marked alwaysFails may save or fail depending on rounding, and either outcome
// is checked.
struct TooSmallCase {
    const char* name;
    QSize photo;
    int stampSize;    // "setStampSliderValue"
    bool alwaysFails; // no pixel can be drawn, whatever the rounding
};

// A stamp that would draw nothing is a failure with its reason: nothing saved, nothing counted. A photo
// that can carry a pixel of it shows it.
TEST(StampJobRunner, AStampThatDrawsNothingFailsAndIsNotCounted) {
    // A slider at 0 or below, or a preview narrower than 20 points, can never give a pixel. One-
    // and three-pixel photos sit at the edge.
    const TooSmallCase rows[] = {
        {"one pixel", {1, 1}, 50, false},
        {"three pixels", {3, 3}, 50, false},
        {"preview narrower than 20 points", {60, 60000}, 50, true},
        {"thin and tall", {20, 3000}, 50, true},
        {"size slider at 0", {400, 300}, 0, true},
        {"negative size slider", {400, 300}, -5, true},
    };
    for (const TooSmallCase& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempHome home;
        SettingsStore& store = home.store();
        test::prepareStampStore(store);
        ASSERT_TRUE(store.setInt("setStampSliderValue", row.stampSize));
        const fs::path input = writePhoto(home.path(), "in.png", row.photo);
        const RunRecord record =
            runJob(test::makeStampJob(store, {input}, OutputPolicy::album(home.library())), store);
        ASSERT_TRUE(record.results);
        const auto& output = (*record.results)[0].output;
        if (row.alwaysFails)
            EXPECT_FALSE(output);
        // A saved output must differ from its input and count once. A failure must carry the exact
        // reason, keep the count at 0 and leave the album folder empty.
        if (output) {
            EXPECT_NE(displayed(*output), displayed(input)) << "saved an unchanged copy";
            EXPECT_EQ(store.getInt("setStampCount"), 1);
            continue;
        }
        EXPECT_EQ(output.error().message, "the picture is too small to carry the stamp");
        EXPECT_EQ(store.getInt("setStampCount"), 0);
        EXPECT_TRUE(test::folderEntries(home.library() / "Quillmark").empty());
    }
}

// The device line of `design`'s stamp (both lines are on).
std::string deviceLineOf(const StampDesign& design) {
    return design.overlays->stamp().lblDname.text;
}

// Writes a 600 × 400 picture with the given make and model. Empty strings name no camera, which
// the no-EXIF row below relies on.
fs::path writeCameraPhoto(const fs::path& path, const std::string& make, const std::string& model) {
    test::writeCameraPhoto(path, test::photoLikeImage(600, 400), make, model);
    return path;
}

TEST(StampDesign, NamesEachItemsCameraOnlyWhenChosenAndTheDeviceLineIsShown) {
    const struct {
        bool fromCamera;
        bool deviceLineOff;
        bool namesCameras;
    } rows[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const auto& row : rows) {
        test::TempHome home;
        SettingsStore& store = home.store();
        test::prepareStampStore(store);
        ASSERT_TRUE(store.setBool("setDeviceNameFromCamera", row.fromCamera));
        ASSERT_TRUE(store.setBool("getQuillmark", row.deviceLineOff));
        const fs::path canon = writeCameraPhoto(home.path() / "canon.jpg", "Canon", "Canon EOS R5");
        auto design = StampDesign::fromSettings(store, ScreenMetrics{});
        ASSERT_TRUE(design);
        // cameraLayouts exists only when cameras are named.
        EXPECT_EQ(design->cameraLayouts != nullptr, row.namesCameras);
        const StampDesign forCanon = design->forPhoto(canon);
        // Without camera naming, forPhoto hands back the design's one overlays pointer.
        EXPECT_EQ(forCanon.overlays != design->overlays, row.namesCameras)
            << "a design that does not name cameras keeps its one layout";
        if (row.namesCameras) {
            EXPECT_EQ(deviceLineOf(forCanon), "Quillmark Canon EOS R5");
            // A second call for the same camera returns the same overlays pointer.
            EXPECT_EQ(design->forPhoto(canon).overlays, forCanon.overlays) << "laid out once per name";
        }
    }
}

TEST(StampDesign, EachCamerasStampKeepsTheSettingsAndTheDateOfTheDesign) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    ASSERT_TRUE(store.setBool("setDeviceNameFromCamera", true));
    ASSERT_TRUE(store.setBool("getDateTimeStamp", true));
    const fs::path canon = writeCameraPhoto(home.path() / "canon.jpg", "Canon", "Canon EOS R5");
    auto design = StampDesign::fromSettings(store, ScreenMetrics{});
    ASSERT_TRUE(design);
    // Settings changed while a run goes on do not reach the files still to come.
    ASSERT_TRUE(store.setString("setShotByName", "Someone Else"));
    ASSERT_TRUE(store.setInt("setQuillmarkIndex", 2));
    // Only the device line follows the photo's camera. The credit name and date stay as captured
    // by fromSettings.
    const StampTemplate& stamp = design->forPhoto(canon).overlays->stamp();
    EXPECT_EQ(stamp.lblDname.text, "Quillmark Canon EOS R5");
    EXPECT_EQ(stamp.lblShotBy.text, design->overlays->stamp().lblShotBy.text);
    // The credit line still holds the name set by prepareStampStore, not the one written after
    // fromSettings.
    EXPECT_NE(stamp.lblShotBy.text.find("Jane Doe"), std::string::npos);
    EXPECT_EQ(stamp.lblDate.text, design->overlays->stamp().lblDate.text);
    EXPECT_FALSE(stamp.lblDate.text.empty());
}

TEST(StampDesign, AVideoIsNamedAfterTheCameraItsContainerNames) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    ASSERT_TRUE(store.setBool("setDeviceNameFromCamera", true));
    test::TestClipSpec spec;
    spec.frames = 3;
    spec.audioCodec.clear();
    // Make and model written as container metadata. The second clip is written with none.
    spec.metadata = {{"com.apple.quicktime.make", "Apple"}, {"com.apple.quicktime.model", "iPhone 15 Pro"}};
    const fs::path tagged = home.path() / "tagged.mp4";
    ASSERT_TRUE(test::writeTestClip(tagged, spec));
    spec.metadata.clear();
    const fs::path plain = home.path() / "plain.mp4";
    ASSERT_TRUE(test::writeTestClip(plain, spec));
    auto design = StampDesign::fromSettings(store, ScreenMetrics{});
    ASSERT_TRUE(design);
    EXPECT_EQ(deviceLineOf(design->forVideo(tagged)), "Quillmark iPhone 15 Pro");
    // With no tags, the stored device name from prepareStampStore is used.
    EXPECT_EQ(deviceLineOf(design->forVideo(plain)), "Quillmark Test Phone");
}

TEST(StampJobRunner, EachPhotoOfARunNamesItsOwnCameraAndOneWithoutTheStoredName) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store); // the stored device name is "Test Phone"
    ASSERT_TRUE(store.setBool("setDeviceNameFromCamera", true));
    const struct {
        const char* file;
        const char* make;
        const char* model;
        // name is the expected camera name, which can differ from model in case, as the second row
        // shows.
        const char* name;
    } cameras[] = {
        {"canon.jpg", "Canon", "Canon EOS R5", "Canon EOS R5"},
        {"nikon.jpg", "NIKON CORPORATION", "NIKON Z 6_2", "Nikon Z 6_2"},
        {"pixel.jpg", "Google", "Pixel 8 Pro", "Pixel 8 Pro"},
        {"no-exif.jpg", "", "", "Test Phone"},
    };
    // The same pixels in every file: only the stamps can tell the results apart.
    std::vector<fs::path> inputs;
    for (const auto& camera : cameras)
        inputs.push_back(writeCameraPhoto(home.path() / camera.file, camera.make, camera.model));
    // The last file names no camera, so its stamp must fall back to the stored name.
    ASSERT_TRUE(CameraDeviceName::ofPhoto(inputs[3]).empty());
    const StampJob job = test::makeStampJob(store, inputs, OutputPolicy::folder(home.path() / "out"));
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(deviceLineOf(job.design.forPhoto(inputs[i])), std::string("Quillmark ") + cameras[i].name);

    const RunRecord record = runJob(job, store);
    ASSERT_TRUE(record.results);
    std::vector<QImage> stamped;
    for (const auto& result : *record.results) {
        ASSERT_TRUE(result.output) << result.output.error().describe();
        stamped.push_back(displayed(*result.output));
    }
    // Every input has the same pixels, so outputs that differ pairwise prove each photo got its
    // own stamp.
    for (std::size_t i = 0; i < stamped.size(); ++i)
        for (std::size_t j = i + 1; j < stamped.size(); ++j)
            EXPECT_NE(stamped[i], stamped[j]) << cameras[i].file << " and " << cameras[j].file;

    // Each is the photo stamped on its own with its camera's name as the stored device name.
    ASSERT_TRUE(store.setBool("setDeviceNameFromCamera", false));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_TRUE(store.setString("setDeviceName", cameras[i].name));
        ASSERT_TRUE(store.setString("setCustomDeviceName", cameras[i].name));
        const fs::path folder = home.path() / ("expected" + std::to_string(i));
        const RunRecord expected =
            runJob(test::makeStampJob(store, {inputs[i]}, OutputPolicy::folder(folder)), store);
        ASSERT_TRUE(expected.results && (*expected.results)[0].output);
        EXPECT_EQ(stamped[i], displayed(*(*expected.results)[0].output)) << cameras[i].file;
    }
}

TEST(CameraDeviceName, PreviewsShowTheSamplePicturesCamera) {
    // The sample picture carries camera tags, and previews use them once the camera source is on.
    EXPECT_EQ(CameraDeviceName::ofPhoto(CameraDeviceName::samplePicture()), "Canon EOS R6");
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    EXPECT_EQ(CameraDeviceName::sampleOverlays(store, 390)->stamp().lblDname.text, "Quillmark Test Phone");
    ASSERT_TRUE(store.setBool("setDeviceNameFromCamera", true));
    EXPECT_EQ(CameraDeviceName::sampleOverlays(store, 390)->stamp().lblDname.text, "Quillmark Canon EOS R6");
}

// A job that asks for it stamps a lone photo inside start(), on the calling thread; the callbacks still wait
// for the main queue. Two photos go to the worker threads as before.
TEST(StampJobRunner, ALonePhotoIsStampedInPlaceWhenTheJobAsks) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const fs::path out = home.path() / "out";
    const fs::path photo = writePhoto(home.path(), "beach.jpg", {400, 300});
    ManualMainQueue queue;
    MainQueue::setShared(&queue);
    // With one photo the job stamps in place; with two it uses the worker threads. The same shared
    // queue serves both iterations.
    for (const std::size_t photos : {1u, 2u}) {
        SCOPED_TRACE(photos);
        // Each iteration starts with no output folder, so the beach.jpg check sees only this
        // iteration's work.
        fs::remove_all(out);
        StampJob job =
            test::makeStampJob(store, std::vector<fs::path>(photos, photo), OutputPolicy::folder(out));
        job.lonePhotoInPlace = true;
        int started = 0;
        std::optional<std::vector<StampItemResult>> results;
        StampJobRunner runner(std::move(job), store);
        runner.start({[&](const fs::path&) { ++started; }, [](const StampItemResult&, int, int) {},
                      [&](const std::vector<StampItemResult>& all) { results = all; }});
        // Even the in-place path only posts its callbacks, so none may run before the queue is
        // pumped.
        EXPECT_EQ(started, 0) << "a callback ran inside start()";
        if (photos == 1) {
            EXPECT_TRUE(fs::exists(out / "beach.jpg")) << "the photo was not stamped inside start()";
            // The photo was done before start() returned, so one pump delivers every callback.
            queue.runPending();
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!results && std::chrono::steady_clock::now() < end) {
                queue.runPending();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(results);
        ASSERT_EQ(results->size(), photos);
        for (const StampItemResult& result : *results)
            EXPECT_TRUE(result.output) << result.output.error().describe();
        EXPECT_EQ(started, int(photos));
    }
    MainQueue::setShared(nullptr);
    // One stamp from the first iteration plus two from the second.
    EXPECT_EQ(store.getInt("setStampCount"), 3);
}

TEST(StampJobRunner, EmptyJobIsDoneAtOnce) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    const RunRecord record =
        runJob(test::makeStampJob(store, {}, OutputPolicy::album(home.library())), store);
    ASSERT_TRUE(record.results);
    EXPECT_TRUE(record.results->empty());
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST(StampJobRunner, TheMilestoneCheckRunsAfterEachSaveBeforeTheCountIsRaised) {
    test::TempHome home;
    SettingsStore& store = home.store();
    test::prepareStampStore(store);
    // Starting at 99 makes the run cross 100.
    ASSERT_TRUE(store.setInt("setStampCount", 99));
    const fs::path root = home.path();
    std::ofstream(root / "notes.jpg") << "text";
    const std::vector<fs::path> inputs = {writePhoto(root, "a.jpg", {400, 300}), root / "notes.jpg",
                                          writePhoto(root, "b.png", {300, 400}),
                                          writePhoto(root, "c.jpg", {300, 200})};
    StampJob job = test::makeStampJob(store, inputs, OutputPolicy::album(home.library()));
    // A single worker keeps the saves in the order a.jpg, b.png, c.jpg.
    job.parallelism = 1;

    ManualMainQueue notificationQueue;
    test::FakeDesktopNotifier notifier;
    // One fixed clock for the scheduler and for Reminders, so scheduling does not depend on when
    // the test runs.
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0));
    ScheduledNotifications notifications(root / "notifications.json", notifier, notificationQueue,
                                         [now] { return now; });
    Reminders reminders(store, notifications, [now] { return now; });
    std::vector<std::int64_t> seen;
    // The hook records the count before its raise, then runs the milestone check. notes.jpg is
    // never saved, so the hook runs three times.
    const RunRecord record = runJob(std::move(job), store, [&] {
        seen.push_back(store.getInt("setStampCount"));
        reminders.checkMilestone();
    });
    ASSERT_TRUE(record.results);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{99, 100, 101})) << "only saved files, each before its raise";
    EXPECT_EQ(store.getInt("setStampCount"), 102);
    ASSERT_EQ(notifications.pending().size(), 1u)
        << "the save counted as the 101st schedules the first milestone";
    // The checks at 99, 100 and 101 leave exactly one notification pending.
    EXPECT_EQ(notifications.pending()[0].body, "Bravo! You have stamped 100 photos using Quillmark.");
}

} // namespace
} // namespace qm
