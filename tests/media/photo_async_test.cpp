/*
 * Checks that stampPhotoAsync stamps on the given QThreadPool but hands every completion to the
 * shared main queue. The fixture installs a ManualMainQueue as MainQueue's shared queue and clears
 * it afterwards, so completions wait until runPending is called. The test queues six real JPEGs
 * and one missing input, and waits for the pool. It checks that nothing has completed yet, then
 * drains the queue. Each result must arrive on the test's thread, the missing input must report
 * NotFound, and the six outputs must have distinct names with the overlay visible.
 */
#include "media/photo_stamper.h"
#include "platform/manual_main_queue.h"
#include "support/photo_fixtures.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace qm {
namespace {

namespace fs = std::filesystem;

class AsyncStampTest : public testing::Test {
protected:
    void SetUp() override { MainQueue::setShared(&queue); }
    void TearDown() override { MainQueue::setShared(nullptr); }
    ManualMainQueue queue;
};

TEST_F(AsyncStampTest, StampsOnTheWorkerPoolAndCompletesOnTheMainQueue) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directory(root / "out");
    constexpr int files = 6;
    for (int i = 0; i < files; ++i)
        test::writeJpegFixture(root / ("in" + std::to_string(i) + ".jpg"), test::photoLikeImage(200, 150, i),
                               {});
    // The near-white, mostly opaque overlay sits at (10,120), so the pixel at (50,130) checked at
    // the end lies inside it.
    QImage overlay(80, 20, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(255, 255, 255, 200));

    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const auto mainThread = std::this_thread::get_id();
    std::vector<Result<fs::path>> results;
    // The loop runs up to files inclusive, so seven jobs are queued; in6.jpg was never written.
    for (int i = 0; i <= files; ++i) {
        // The last one names a file that does not exist: its error arrives the same way.
        const fs::path input = root / ("in" + std::to_string(i) + ".jpg");
        stampPhotoAsync(
            input, {{overlay, QRectF(10, 120, 80, 20)}}, {root / "out", numberedName("stamped")}, {},
            [&](Result<fs::path> result) {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                results.push_back(std::move(result));
            },
            &pool);
    }
    pool.waitForDone();
    EXPECT_TRUE(results.empty()) << "completions must wait for the main queue";
    queue.runPending();
    ASSERT_EQ(results.size(), std::size_t(files + 1));
    std::set<fs::path> written;
    int failures = 0;
    for (const auto& result : results) {
        if (result)
            written.insert(*result);
        else
            failures += result.error().code == ErrorCode::NotFound;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(written.size(), std::size_t(files)) << "parallel files share a name";
    EXPECT_EQ(test::folderEntries(root / "out").size(), std::size_t(files));
    for (const fs::path& path : written)
        EXPECT_GT(qBlue(test::decodePicture(path).pixel(50, 130)), 200);
}

} // namespace
} // namespace qm
