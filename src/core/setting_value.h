#pragma once

#include <cstdint>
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

} // namespace qm
