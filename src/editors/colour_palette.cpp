/*
 * Fixed table of the colour editor's 20 palette entries, each a hex string and a translatable
 * name. The lookups index it by position and, on demand, turn the hex into a Color or translate
 * the name.
 */
#include "editors/colour_palette.h"

#include "stamp/color_values.h"

#include <QCoreApplication>

namespace qm {

// The order is the grid order, row by row. Entry 19 is the picker entry, and its hex is still read
// as a colour for its swatch.
const std::array<ColourPalette::Entry, ColourPalette::count> ColourPalette::entries_ = {{
    {"ffffff", QT_TRANSLATE_NOOP("ColourPalette", "White")},
    {"9e9e9e", QT_TRANSLATE_NOOP("ColourPalette", "Grey")},
    {"000000", QT_TRANSLATE_NOOP("ColourPalette", "Black")},
    {"bc8f8f", QT_TRANSLATE_NOOP("ColourPalette", "Rosy Brown")},
    {"f44336", QT_TRANSLATE_NOOP("ColourPalette", "Red")},
    {"e91e63", QT_TRANSLATE_NOOP("ColourPalette", "Pink")},
    {"9c27b0", QT_TRANSLATE_NOOP("ColourPalette", "Purple")},
    {"673ab7", QT_TRANSLATE_NOOP("ColourPalette", "Deep Purple")},
    {"3f51b5", QT_TRANSLATE_NOOP("ColourPalette", "Indigo")},
    {"03a9f4", QT_TRANSLATE_NOOP("ColourPalette", "Light Blue")},
    {"2196f3", QT_TRANSLATE_NOOP("ColourPalette", "Blue")},
    {"00bcd4", QT_TRANSLATE_NOOP("ColourPalette", "Cyan")},
    {"009688", QT_TRANSLATE_NOOP("ColourPalette", "Teal")},
    {"4caf50", QT_TRANSLATE_NOOP("ColourPalette", "Green")},
    {"8bc34a", QT_TRANSLATE_NOOP("ColourPalette", "Light Green")},
    {"ffeb3b", QT_TRANSLATE_NOOP("ColourPalette", "Yellow")},
    {"ffc107", QT_TRANSLATE_NOOP("ColourPalette", "Amber")},
    {"ff9800", QT_TRANSLATE_NOOP("ColourPalette", "Orange")},
    {"ff5722", QT_TRANSLATE_NOOP("ColourPalette", "Deep Orange")},
    {"F7F7FB", QT_TRANSLATE_NOOP("ColourPalette", "Custom Color")},
}};

const char* ColourPalette::hex(int index) {
    // std::array::at throws std::out_of_range for an index outside 0 to 19, including -1.
    return entries_.at(static_cast<std::size_t>(index)).hex;
}

Color ColourPalette::colour(int index) {
    return ColorValues::colorFromHex(hex(index));
}

QString ColourPalette::name(int index) {
    // QT_TRANSLATE_NOOP only marks the names for extraction; this lookup under the same
    // "ColourPalette" context translates them.
    return QCoreApplication::translate("ColourPalette", entries_.at(static_cast<std::size_t>(index)).name);
}

} // namespace qm
