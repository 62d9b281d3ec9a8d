#pragma once

#include <functional>
#include <string>

namespace qm {

/// Diagnostic lines for the console: one line per call, no levels, no log file.
class Console {
public:
    using Sink = std::function<void(const std::string&)>;

    /// Prints `line` and a newline to standard output (or to the installed sink). Thread-safe.
    static void print(const std::string& line);
    /// Replaces where lines go; an empty sink restores standard output. Returns the previous sink.
    static Sink setSink(Sink sink);
};

} // namespace qm
