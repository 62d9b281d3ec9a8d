#pragma once

#include <functional>

namespace qm {

/// The one queue every main-thread step is chained on ("0.5 s later on the main queue").
/// Tasks run on the thread that owns the queue, in due-time order, ties in posting order.
class MainQueue {
public:
    using Task = std::function<void()>;
    virtual ~MainQueue() = default;

    /// Runs `task` on the next turn. Safe to call from any thread.
    virtual void post(Task task) = 0;
    /// Runs `task` once `ms` milliseconds have passed. Safe to call from any thread.
    virtual void after(int ms, Task task) = 0;

    /// The queue the running program uses; set once at start-up (the app's Qt queue, a test's manual one).
    static MainQueue& shared();
    static void setShared(MainQueue* queue);
};

} // namespace qm
