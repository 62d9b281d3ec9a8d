#pragma once

#include "platform/platform_services.h"

#include <mutex>
#include <set>

namespace qm {

/// Background tasks on a desktop: a process is never suspended when its window loses focus, so there is
/// nothing to keep alive and no expiry ever comes; the tasks are only numbered and tracked. Thread-safe.
class DesktopBackgroundTasks : public BackgroundTasks {
public:
    /// A new task id (1, 2, …). `expiration` is not kept: it could never run.
    int begin(std::function<void()> expiration) override;
    /// Ends `task`; unknown or already ended ids are ignored.
    void end(int task) override;
    bool isActive(int task) const;

private:
    mutable std::mutex mutex_;
    int nextId_ = 1;
    std::set<int> active_;
};

} // namespace qm
