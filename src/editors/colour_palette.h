#pragma once

#include "core/color.h"

#include <QString>

#include <array>

namespace qm {

/// The colour editor's palette: 20 entries shown in four rows of five. Entries 0 to 18 are colours; entry
/// 19 opens the free colour picker (its swatch shows the picker icon).
class ColourPalette {
public:
    static constexpr int count = 20;
    static constexpr int pickerIndex = 19;

    /// Entry `index` (0 to 19) as six hexadecimal digits ("f44336").
    static const char* hex(int index);
    /// Entry `index` as a colour, read with colorFromHex.
    static Color colour(int index);
    /// The entry's name for screen readers ("Red"; "Custom Color" for the picker entry).
    static QString name(int index);

private:
    struct Entry {
        const char* hex;
        const char* name;
    };
    static const std::array<Entry, count> entries_;
};

} // namespace qm
