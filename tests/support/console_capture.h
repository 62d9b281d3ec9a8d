/*
 * Captures console output for a test by installing a sink that appends each printed line under a
 * mutex. The destructor puts back whichever sink was installed before.
 */
#pragma once

#include "platform/console.h"

#include <mutex>
#include <string>
#include <vector>

namespace qm::test {

/// Collects every console line printed while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() {
        previous_ = Console::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~ConsoleCapture() { Console::setSink(previous_); }

    // Returns a copy made under the lock, so a test can read the lines while other threads may
    // still be printing.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    Console::Sink previous_;
};

} // namespace qm::test
