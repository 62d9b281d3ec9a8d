/*
 * Checks that DesktopBackgroundTasks gives each begun task its own id, with or without a callback.
 * Ending one task leaves the others active, and so do ending it a second time or ending an unknown
 * id.
 */
#include "platform/desktop_background_tasks.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DesktopBackgroundTasks, TasksAreNumberedAndEndedOneByOne) {
    DesktopBackgroundTasks tasks;
    const int first = tasks.begin([] {});
    const int second = tasks.begin(nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(tasks.isActive(first));
    tasks.end(first);
    EXPECT_FALSE(tasks.isActive(first));
    EXPECT_TRUE(tasks.isActive(second));
    tasks.end(first);
    tasks.end(12345);
    EXPECT_TRUE(tasks.isActive(second));
}

} // namespace
} // namespace qm
