#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace qm {

/// How a value is held in the settings store (the platform store's property-list kinds).
enum class StoredKind { Bool, Int, Double, String, StringList, Data };

using Bytes = std::vector<std::uint8_t>;

/// One stored value; the alternative's index follows StoredKind.
using SettingValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, Bytes>;

inline StoredKind kindOf(const SettingValue& value) {
    return static_cast<StoredKind>(value.index());
}

/// value + by for counters and index shifts, held at the 64-bit limits instead of overflowing.
constexpr std::int64_t saturatingAdd(std::int64_t value, std::int64_t by) {
    using Limits = std::numeric_limits<std::int64_t>;
    if (by > 0 && value > Limits::max() - by)
        return Limits::max();
    if (by < 0 && value < Limits::min() - by)
        return Limits::min();
    return value + by;
}

} // namespace qm
