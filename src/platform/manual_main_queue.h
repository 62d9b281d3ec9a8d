#pragma once

#include "platform/main_queue.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qm {

/// MainQueue on a manual clock, for tests of timed flows: nothing runs until `advance` or `runPending`.
class ManualMainQueue : public MainQueue {
public:
    void post(Task task) override;
    void after(int ms, Task task) override;

    /// Moves the clock forward by `ms`, running every task that falls due (including ones those tasks
    /// schedule inside the window) in due-time order, ties in posting order.
    void advance(int ms);
    /// Runs the tasks already due at the current time.
    void runPending() { advance(0); }
    /// Milliseconds since the queue was made.
    std::int64_t now() const { return now_; }
    /// Tasks not yet run.
    std::size_t pendingCount() const;

private:
    struct Entry {
        std::int64_t due;
        std::uint64_t sequence;
        Task task;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::int64_t now_ = 0;
    std::uint64_t nextSequence_ = 0;
};

} // namespace qm
