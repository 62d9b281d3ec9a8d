/*
 * Tests how the window size drives screen metrics and scaling, and how the NavigationStack lays
 * out screens. Width is clamped to ScreenMetrics::maximumWidth for scaling, while the reported
 * height follows the window. List screens sit in a centred column of maximumWidth, and screens
 * marked setFillsWindow cover the whole stack. The fixture resets the metrics before each test and
 * restores them afterwards.
 */
#include "platform/manual_main_queue.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/app_window.h"
#include "ui/navigation_stack.h"
#include "ui/presenter.h"
#include "ui/screen.h"
#include "ui/screen_registry.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qm {
namespace {

/// Restores the metrics the other tests expect.
class WindowSizeTest : public testing::Test {
protected:
    WindowSizeTest() { ScreenMetrics::setCurrent({}); }
    ~WindowSizeTest() override { ScreenMetrics::setCurrent(previous_); }

    ManualMainQueue queue;
    ScreenRegistry registry;

private:
    // This initializer runs before the constructor body resets the metrics, so it captures the
    // values in force before the test.
    ScreenMetrics previous_ = ScreenMetrics::current();
};

struct WindowCase {
    const char* name;
    int width;
    int height;
};

TEST_F(WindowSizeTest, SizesFollowTheWindowUpToTheWidestPhoneAndNoFurther) {
    AppWindow window(registry, queue);
    window.show();
    const double widest = ScreenMetrics::maximumWidth;
    const double tallest = ScreenMetrics::maximumHeight;
    for (const WindowCase& size :
         {WindowCase{"small phone", 320, 568}, WindowCase{"phone", 390, 844},
          WindowCase{"widest phone", 430, 932}, WindowCase{"laptop", 1280, 800},
          WindowCase{"full HD", 1920, 1080}, WindowCase{"narrow and tall", 360, 1400}}) {
        SCOPED_TRACE(size.name);
        window.resize(size.width, size.height);
        // Pending events are processed so the resize has updated the metrics before they are read.
        QApplication::processEvents();
        // For example, at 320x568 width stays 320, so a 14-point font stays 14 and a length of 50
        // stays 50. Wider windows are capped at the widest phone.
        const double width = std::min<double>(size.width, widest);
        const double height = std::min<double>(size.height, tallest);
        EXPECT_DOUBLE_EQ(ScreenMetrics::current().width, width);
        // Unlike the width, the reported height is not clamped, although scaledLength uses the
        // clamped height.
        EXPECT_DOUBLE_EQ(ScreenMetrics::current().height, size.height) << "columns run the full height";
        EXPECT_DOUBLE_EQ(ScreenScaling::scaledFont({}, 14).pointSizeF(), 14 * width / 320);
        EXPECT_DOUBLE_EQ(ScreenScaling::scaledLength(50), 50 * height / 568);
    }
    window.resize(1920, 1080);
    QApplication::processEvents();
    EXPECT_LE(ScreenScaling::scaledFont({}, 17).pointSizeF(), 17 * widest / 320)
        << "no text taller than at the widest phone";
}

TEST_F(WindowSizeTest, ListsKeepACentredColumnWhilePicturesTakeTheWholeWindow) {
    // Every Presenter call is a no-op, because the screens here only need some presenter to be
    // built.
    class NullPresenter : public Presenter {
    public:
        QWidget* push(const std::string&, const QVariantMap&, bool) override { return nullptr; }
        QWidget* present(std::unique_ptr<QWidget>, const std::string&, bool) override { return nullptr; }
        bool pop(bool) override { return false; }
        void showAlert(Alert) override {}
        void showMessage(Message) override {}
        void showProgress(const QString&) override {}
        void hideProgress() override {}
    } presenter;
    registry.add("List", [&presenter] { return std::make_unique<Screen>(presenter); });
    registry.add("Picture", [&presenter] {
        auto screen = std::make_unique<Screen>(presenter);
        screen->setFillsWindow(true);
        return screen;
    });
    NavigationStack stack(registry);
    stack.resize(1280, 800);
    stack.show();
    const int column = static_cast<int>(ScreenMetrics::maximumWidth);
    // The column offset uses integer division, matching whole-pixel geometry.
    const QRect centred((1280 - column) / 2, 0, column, 800);

    auto list = stack.push("List", false);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)->geometry(), centred);
    auto picture = stack.push("Picture", false);
    ASSERT_TRUE(picture);
    EXPECT_EQ((*picture)->geometry(), stack.rect());

    stack.resize(1920, 1080);
    EXPECT_EQ((*picture)->geometry(), stack.rect());
    // The list was covered while the stack grew to 1920x1080, and the expectation is that it is
    // laid out again when it becomes the top.
    stack.pop(false);
    EXPECT_EQ((*list)->geometry(), QRect((1920 - column) / 2, 0, column, 1080))
        << "re-centred when uncovered";

    stack.resize(400, 700);
    EXPECT_EQ((*list)->geometry(), stack.rect()) << "a phone-sized window is all column";
}

} // namespace
} // namespace qm
