/*
 * Checks that files handed to the open queue wait until the home screen is on top with no run
 * under way, and then start a run there. The queue is built over the window's navigation stack and
 * the window before any home screen exists. finishRun drives the fixture's manual clock until the
 * message bar is empty and the home screen reports no run. albumSize counts what the runs saved.
 */
#include "screens/home_open_queue.h"

#include "screens/home_vc.h"
#include "support/app_fixture.h"
#include "support/photo_fixtures.h"
#include "ui/image_viewer.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class HomeOpenQueueTest : public testing::Test {
protected:
    void SetUp() override {
        app.setUpStamp();
        fs::create_directories(app.home.path() / "inputs");
    }

    fs::path photo(const std::string& name) {
        const fs::path path = app.home.path() / "inputs" / name;
        test::writeJpegFixture(path, test::photoLikeImage(320, 240), {});
        return path;
    }

    /// Runs the clock until the run is over and its messages have shown; records each message.
    void finishRun(HomeVC* home) {
        // Real time caps the loop at 60 s because stamping runs on workers. The manual clock moves
        // 10 ms while the bar is empty, and 1500 ms (one message's showing) while text is up.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const QString shown = app.window->messageBar().currentText();
            if (!shown.isEmpty())
                messages.push_back(shown.toStdString());
            // The loop stops only when no message shows and no run is in process, so messages
            // still queued after the run ends are also collected.
            if (shown.isEmpty() && !home->stampInProcess())
                break;
            app.advance(shown.isEmpty() ? 10 : 1500);
        }
        ASSERT_FALSE(home->stampInProcess()) << "the run ended";
    }

    std::size_t albumSize() const {
        std::size_t count = 0;
        const fs::path folder = app.home.library() / "Quillmark";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                count += entry.path().filename().string()[0] != '.';
        return count;
    }

    test::AppFixture app;
    std::vector<std::string> messages;
};

TEST_F(HomeOpenQueueTest, FilesWaitForTheHomeScreenThenBehindTheRunUnderWay) {
    HomeOpenQueue queue(app.window->stack(), *app.window);
    const fs::path first = photo("first.jpg");
    const fs::path second = photo("second.jpg");
    queue.add({first});
    EXPECT_EQ(queue.waiting(), Paths{first}) << "no home screen yet";

    auto* home = app.open<HomeVC>("HomeVC");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(queue.waiting().empty());
    EXPECT_TRUE(home->stampInProcess()) << "the run started once the home screen was on top";

    // The home screen is on top, but a run is already in process, so this file is held rather than
    // started.
    queue.add({second});
    EXPECT_EQ(queue.waiting(), Paths{second}) << "a run is under way";
    finishRun(home);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Please wait stamping is in process"),
              messages.end())
        << "the user is told the files wait";
    EXPECT_EQ(albumSize(), 1u);
    ASSERT_NE(qobject_cast<ImageViewer*>(app.window->stack().top()), nullptr);
    // Even after the clock turns, the second file stays queued: the viewer, not the home screen,
    // is on top.
    app.advance(0);
    EXPECT_EQ(queue.waiting(), Paths{second}) << "the run's results are on screen first";

    // Popping the viewer without animation puts the home screen back on top. That drains the queue
    // and starts the second run at once.
    app.window->pop(false);
    EXPECT_TRUE(queue.waiting().empty());
    EXPECT_TRUE(home->stampInProcess()) << "back on the home screen, the waiting files run";
    finishRun(home);
    EXPECT_EQ(albumSize(), 2u);
}

} // namespace
} // namespace qm
