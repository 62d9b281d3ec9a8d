#pragma once

#include "core/color.h"

#include <string>
#include <string_view>

namespace qm {

class SettingsStore;

/// The two text forms of a colour and the recent-colour rule.
class ColorValues {
public:
    /// Parses a hexadecimal colour. Every character that is not a letter, digit or mark is trimmed from
    /// both ends; the rest is scanned as an unsigned 32-bit hexadecimal number (an optional "0x" prefix is
    /// allowed; scanning stops at the first other character; nothing scanned is 0) and its length in UTF-16
    /// units picks the form: 8 → AARRGGBB (alpha first), 6 → RRGGBB, 3 → RGB (each digit doubled).
    /// Never fails: any other length gives opaque black. `text` is UTF-8.
    static Color colorFromHex(std::string_view text);

    /// "#RRGGBB" in upper-case digits: each of red, green and blue times 255, truncated toward zero
    /// (components outside [0, 1] are clamped first). Alpha is ignored.
    static std::string hexString(const Color& color);

    /// Puts `color` at the front of the recent list under "ColorsKey": the first four entries move back
    /// one place, the fifth is dropped, entries from the sixth on stay. There is no duplicate check. A list
    /// shorter than five entries grows by one.
    static void pushRecentColor(SettingsStore& store, const Color& color);
};

} // namespace qm
