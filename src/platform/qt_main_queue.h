#pragma once

#include "platform/main_queue.h"

namespace qm {

/// MainQueue driven by the Qt event loop of the application's main thread.
class QtMainQueue : public MainQueue {
public:
    void post(Task task) override;
    void after(int ms, Task task) override;
};

} // namespace qm
