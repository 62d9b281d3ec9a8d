/*
 * Stores tasks unsorted, each with a due time and a posting sequence; advance repeatedly takes the
 * earliest due entry under the mutex and runs it with the lock released.
 */
#include "platform/manual_main_queue.h"

#include <algorithm>

namespace qm {

void ManualMainQueue::post(Task task) {
    after(0, std::move(task));
}

void ManualMainQueue::after(int ms, Task task) {
    std::lock_guard lock(mutex_);
    // Negative delays count as 0.
    entries_.push_back({now_ + std::max(ms, 0), nextSequence_++, std::move(task)});
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ManualMainQueue::advance(int ms) {
    const std::int64_t target = now_ + std::max(ms, 0);
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto next =
                std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
            if (next == entries_.end() || next->due > target)
                break;
            now_ = std::max(now_, next->due);
            task = std::move(next->task);
            entries_.erase(next);
        }
        // Running unlocked lets a task call post or after; a task it schedules inside the window
        // is found on the next pass.
        task();
    }
    now_ = target;
}

} // namespace qm
