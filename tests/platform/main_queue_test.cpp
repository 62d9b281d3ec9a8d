/*
 * Tests both main-queue implementations. ManualMainQueue runs tasks only when advance moves its
 * clock. Due tasks run in due-time order, and ties run in posting order. A task scheduled from
 * inside another task runs in the same advance if it falls due within the window. now() read
 * inside a task returns that task's due time. QtMainQueue must run a task scheduled from another
 * thread on the thread that pumps the Qt event loop.
 */
#include "platform/manual_main_queue.h"
#include "platform/qt_main_queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace qm {
namespace {

TEST(ManualMainQueue, RunsDueTasksInTimeOrderTiesInPostingOrder) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    queue.after(500, [&] { ran.push_back("b500"); });
    queue.after(100, [&] { ran.push_back("a100"); });
    queue.post([&] { ran.push_back("now1"); });
    queue.after(500, [&] { ran.push_back("c500"); });
    queue.post([&] {
        ran.push_back("now2");
        // Scheduled from inside a task: due within the window, so it runs in this advance.
        queue.after(300, [&] { ran.push_back("d300"); });
    });
    // At 99 only the zero-delay posts are due. d300 was scheduled while the clock read 0, so it
    // falls due at 300.
    queue.advance(99);
    EXPECT_EQ(ran, (std::vector<std::string>{"now1", "now2"}));
    // The clock reaches 500: a100, then d300, then the two 500 ties in posting order.
    queue.advance(401);
    EXPECT_EQ(ran, (std::vector<std::string>{"now1", "now2", "a100", "d300", "b500", "c500"}));
    EXPECT_EQ(queue.now(), 500);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueue, TaskSeesTheClockAtItsDueTime) {
    ManualMainQueue queue;
    std::int64_t seen = -1;
    queue.after(250, [&] { seen = queue.now(); });
    queue.advance(1000);
    EXPECT_EQ(seen, 250);
    EXPECT_EQ(queue.now(), 1000);
}

TEST(QtMainQueue, PostsFromAWorkerThreadRunOnTheMainThread) {
    QtMainQueue queue;
    std::thread::id ranOn;
    bool done = false;
    std::thread worker([&] {
        queue.after(20, [&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
    worker.join();
    QElapsedTimer timer;
    timer.start();
    // Pumps events in 10 ms slices for at most 5 s, until the timer's task has run on this thread.
    while (!done && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace
} // namespace qm
