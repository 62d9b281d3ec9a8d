/*
 * Caps a window's width into metrics and keeps one process-wide current value behind a mutex, so
 * current and setCurrent may be called from any thread.
 */
#include "platform/screen_metrics.h"

#include <algorithm>
#include <mutex>

namespace qm {

namespace {
std::mutex metricsMutex;
ScreenMetrics currentMetrics;
} // namespace

ScreenMetrics ScreenMetrics::forWindow(double width, double height, const ScreenMetrics& base) {
    ScreenMetrics metrics = base;
    // Example: a 1200-point-wide window gives width 430.
    metrics.width = std::min(width, maximumWidth);
    metrics.height = height;
    return metrics;
}

ScreenMetrics ScreenMetrics::current() {
    std::lock_guard lock(metricsMutex);
    return currentMetrics;
}

void ScreenMetrics::setCurrent(const ScreenMetrics& metrics) {
    std::lock_guard lock(metricsMutex);
    currentMetrics = metrics;
}

} // namespace qm
