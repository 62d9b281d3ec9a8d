#pragma once

#include "core/color.h"
#include "core/setting_value.h"
#include "platform/error.h"

#include <vector>

namespace qm {

/// Archives one colour: the tag "QMC1" then the four components as IEEE-754 doubles, little-endian,
/// so a round trip is exact.
Bytes archiveColor(const Color& color);
/// Errors: Corrupt when the data is not one archived colour.
Result<Color> unarchiveColor(const Bytes& data);

/// Archives a list: the tag "QML1", the count as 32-bit little-endian, then each colour's components.
Bytes archiveColorList(const std::vector<Color>& colors);
/// Errors: Corrupt when the data is not an archived colour list.
Result<std::vector<Color>> unarchiveColorList(const Bytes& data);

} // namespace qm
