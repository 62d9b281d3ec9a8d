/*
 * Keeps the queue that shared() returns in an atomic pointer; without setShared, the first call
 * installs a static QtMainQueue.
 */
#include "platform/main_queue.h"

#include "platform/qt_main_queue.h"

#include <atomic>

namespace qm {

namespace {
std::atomic<MainQueue*> sharedQueue{nullptr};
} // namespace

MainQueue& MainQueue::shared() {
    if (auto* queue = sharedQueue.load())
        return *queue;
    static QtMainQueue fallback;
    MainQueue* expected = nullptr;
    // Installs the fallback only if no queue was set in the meantime.
    sharedQueue.compare_exchange_strong(expected, &fallback);
    return *sharedQueue.load();
}

void MainQueue::setShared(MainQueue* queue) {
    sharedQueue.store(queue);
}

} // namespace qm
