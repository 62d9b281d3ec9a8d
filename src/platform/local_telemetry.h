#pragma once

#include "platform/platform_services.h"

namespace qm {

/// Analytics and crash reporting in their local form: nothing is collected or sent anywhere.
/// - Analytics: configuring it only records that it was configured.
/// - Crash reporter: for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT it writes one line to standard error
///   ("quillmark: fatal signal SIGSEGV") and re-raises the signal with its default action, so the process
///   still ends (and dumps core) as it would have. The debug switch prints one console line on start.
class LocalTelemetry : public TelemetryServices {
public:
    void configureAnalytics() override { analyticsConfigured_ = true; }
    /// Installs the fatal-signal handlers (once per process; later calls only print in debug).
    void startCrashReporter(bool debug) override;

    bool analyticsConfigured() const { return analyticsConfigured_; }

private:
    bool analyticsConfigured_ = false;
};

} // namespace qm
