/*
 * Tests that a NavigationStack shows only its top screen at the stack's full size, hides what lies
 * below, and deletes popped screens later through the event loop. Also tests that a ScreenRegistry
 * builds a fresh widget per request. The fixture registers "First" and "Second", sizes the stack
 * like a phone and pushes a plain "Root" widget directly. Animated and deferred-deletion checks
 * poll the event loop with processUntil.
 */
#include "ui/navigation_stack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using Identifiers = std::vector<std::string>;

/// Runs the event loop until `condition` holds or two seconds pass.
bool processUntil(const std::function<bool()>& condition) {
    // The two-second limit keeps a condition that never holds from hanging the test. The caller
    // gets false and reports the failure.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Deferred deletions are flushed explicitly because processEvents alone does not run them
        // here, and a QPointer only turns null once the widget is really deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

class NavigationStackTest : public testing::Test {
protected:
    // The stack is built from registry, which works because registry is declared first and so is
    // constructed first.
    NavigationStackTest() : stack(registry) {
        for (const char* identifier : {"First", "Second"})
            registry.add(identifier, [] { return std::make_unique<QWidget>(); });
        stack.resize(390, 844);
        // Root is handed over as a widget rather than looked up by identifier, so it needs no
        // factory and becomes the bottom screen.
        root = stack.push(std::make_unique<QWidget>(), "Root", false);
        stack.show();
    }

    ScreenRegistry registry;
    NavigationStack stack;
    QWidget* root = nullptr;
};

TEST_F(NavigationStackTest, PushShowsTheNewTopAndPopReturnsToTheScreenBelow) {
    auto first = stack.push("First", false);
    ASSERT_TRUE(first);
    auto second = stack.push("Second", false);
    ASSERT_TRUE(second);
    EXPECT_EQ(stack.identifiers(), (Identifiers{"Root", "First", "Second"}));
    EXPECT_EQ(stack.top(), *second);
    EXPECT_TRUE((*second)->isVisible());
    EXPECT_FALSE((*first)->isVisible());
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ((*second)->geometry(), stack.rect());

    // A QPointer is used because it becomes null when the popped widget is destroyed, which is how
    // deletion is observed.
    QPointer<QWidget> popped = *second;
    EXPECT_TRUE(stack.pop(false));
    EXPECT_EQ(stack.topIdentifier(), "First");
    EXPECT_TRUE((*first)->isVisible());
    EXPECT_TRUE(processUntil([&] { return popped.isNull(); })) << "a popped screen is deleted";

    EXPECT_TRUE(stack.pop(false));
    // Pop refuses to remove the last screen and returns false, leaving Root in place.
    EXPECT_FALSE(stack.pop(false)) << "the bottom screen stays";
    EXPECT_EQ(stack.identifiers(), Identifiers{"Root"});
    EXPECT_TRUE(root->isVisible());
}

TEST_F(NavigationStackTest, UnknownIdentifierLeavesTheStackAsItWas) {
    // A failed push returns an error rather than a widget, and it does not hide the current top,
    // even when animated.
    auto pushed = stack.push("Nowhere", true);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().code, ErrorCode::NotFound);
    EXPECT_EQ(stack.identifiers(), Identifiers{"Root"});
    EXPECT_TRUE(root->isVisible());
}

TEST_F(NavigationStackTest, AnimatedPushAndPopChangeTheTopAtOnceAndEndInPlace) {
    auto first = stack.push("First", true);
    ASSERT_TRUE(first);
    QWidget* screen = *first;
    EXPECT_EQ(stack.top(), screen) << "the state changes before the slide ends";
    // While sliding in, the new screen is offset to the right of the stack's origin.
    EXPECT_GT(screen->x(), 0) << "the new screen starts to the right";
    // Root is only hidden once the slide finishes, so the test waits for that before checking the
    // final geometry.
    ASSERT_TRUE(processUntil([&] { return !root->isVisible(); }));
    EXPECT_EQ(screen->geometry(), stack.rect());

    QPointer<QWidget> leaving = screen;
    EXPECT_TRUE(stack.pop(true));
    EXPECT_EQ(stack.top(), root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_FALSE(leaving.isNull()) << "the leaving screen slides out before it goes";
    EXPECT_TRUE(processUntil([&] { return leaving.isNull(); }));
}

TEST_F(NavigationStackTest, EveryScreenFollowsTheStacksSize) {
    auto first = stack.push("First", false);
    ASSERT_TRUE(first);
    stack.resize(320, 568);
    EXPECT_EQ((*first)->geometry(), QRect(0, 0, 320, 568));
    EXPECT_EQ(root->geometry(), QRect(0, 0, 320, 568));
}

TEST(ScreenRegistry, MakesANewScreenPerRequest) {
    ScreenRegistry registry;
    int made = 0;
    registry.add("Counted", [&made] {
        ++made;
        return std::make_unique<QWidget>();
    });
    // A factory that yields a null pointer is reported as Internal, while an unregistered name is
    // NotFound.
    registry.add("Broken", [] { return std::unique_ptr<QWidget>(); });
    auto a = registry.create("Counted");
    auto b = registry.create("Counted");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->get(), b->get());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(registry.create("Broken").error().code, ErrorCode::Internal);
    EXPECT_EQ(registry.create("Missing").error().code, ErrorCode::NotFound);
    EXPECT_FALSE(registry.contains("Missing"));
}

} // namespace
} // namespace qm
