/*
 * Numbers background tasks from a counter and tracks the live ones in a mutex-guarded set; begin
 * does not keep the expiration handler.
 */
#include "platform/desktop_background_tasks.h"

namespace qm {

int DesktopBackgroundTasks::begin(std::function<void()>) {
    std::lock_guard lock(mutex_);
    const int id = nextId_++;
    active_.insert(id);
    return id;
}

void DesktopBackgroundTasks::end(int task) {
    std::lock_guard lock(mutex_);
    active_.erase(task);
}

bool DesktopBackgroundTasks::isActive(int task) const {
    std::lock_guard lock(mutex_);
    return active_.contains(task);
}

} // namespace qm
