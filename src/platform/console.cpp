/*
 * Writes diagnostic lines to standard output or to a replaceable sink, with one mutex guarding
 * both printing and sink swaps so lines from concurrent print calls do not interleave.
 */
#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace qm {

namespace {
std::mutex consoleMutex;
Console::Sink consoleSink;
} // namespace

void Console::print(const std::string& line) {
    std::lock_guard lock(consoleMutex);
    if (consoleSink) {
        consoleSink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Console::Sink Console::setSink(Sink sink) {
    std::lock_guard lock(consoleMutex);
    std::swap(sink, consoleSink);
    return sink;
}

} // namespace qm
