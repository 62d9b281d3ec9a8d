#include "platform/local_telemetry.h"

#include "platform/console.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

namespace qm {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeText(const char* text) {
    // write(2) is async-signal-safe; stdio is not.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, ::strlen(text));
}

extern "C" void reportFatalSignal(int signal) {
    const char* name = ::sigabbrev_np(signal);
    writeText("quillmark: fatal signal SIG");
    writeText(name ? name : "?");
    writeText("\n");
    // SA_RESETHAND restored the default action and SA_NODEFER leaves the signal unblocked, so this ends the
    // process the way the signal would have.
    ::raise(signal);
}

} // namespace

void LocalTelemetry::startCrashReporter(bool debug) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = reportFatalSignal;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : fatalSignals)
            ::sigaction(signal, &action, nullptr);
    });
    if (debug)
        Console::print(
            "Crash reporter started: fatal signals are reported on standard error, nothing is sent");
}

} // namespace qm
