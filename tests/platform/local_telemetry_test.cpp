/*
 * Death tests for the crash reporter: it must print a line naming the fatal signal, and the
 * process must still die of that same signal.
 */
#include "platform/local_telemetry.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace qm {
namespace {

void crashWith(int signal) {
    // A core limit of zero keeps the deliberately crashing child from writing core files.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    LocalTelemetry telemetry;
    telemetry.startCrashReporter(false);
    if (signal == SIGABRT)
        std::abort();
    std::raise(signal);
}

TEST(LocalTelemetryDeathTest, CrashReporterWritesOneLineAndTheProcessStillDiesOfTheSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashWith(SIGABRT), testing::KilledBySignal(SIGABRT), "quillmark: fatal signal SIGABRT");
    EXPECT_EXIT(crashWith(SIGSEGV), testing::KilledBySignal(SIGSEGV), "quillmark: fatal signal SIGSEGV");
}

} // namespace
} // namespace qm
