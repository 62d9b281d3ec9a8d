/*
 * Formats the current local time through localtime_r and strftime; output that does not fit 64
 * bytes gives an empty string.
 */
#include "platform/local_time.h"

#include <ctime>

namespace qm {

std::string localTimestamp(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

} // namespace qm
