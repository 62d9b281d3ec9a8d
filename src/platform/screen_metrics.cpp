#include "platform/screen_metrics.h"

#include <mutex>

namespace qm {

namespace {
std::mutex metricsMutex;
ScreenMetrics currentMetrics;
} // namespace

ScreenMetrics ScreenMetrics::current() {
    std::lock_guard lock(metricsMutex);
    return currentMetrics;
}

void ScreenMetrics::setCurrent(const ScreenMetrics& metrics) {
    std::lock_guard lock(metricsMutex);
    currentMetrics = metrics;
}

} // namespace qm
