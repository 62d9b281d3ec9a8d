#pragma once

#include <string>

namespace qm {

/// The current local time formatted with strftime's `format` (e.g. "%Y%m%d_%H%M%S"), at most 63 characters.
std::string localTimestamp(const char* format);

} // namespace qm
