#pragma once

#include "core/color.h"

#include <array>
#include <string>

namespace qm {

class DateStampFormatter;
class SettingsStore;

/// What the date and time stamp settings show, read from the settings at one moment: the switch, the
/// seven rows' subtitles and the two colour swatches. No widgets: the screen paints it.
struct DateStampRows {
    static constexpr int count = 7;
    /// The rows' titles, in order: "Date Format", "Stamp Size", "Stamp Transparency", "Font Format",
    /// "Stamp Position", "Stamp Color", "Background Color".
    static const std::array<const char*, count> titles;
    /// Row indices of the two colour rows.
    static constexpr int stampColorRow = 5;
    static constexpr int backgroundColorRow = 6;

    bool switchBool = false;   ///< "getDateTimeStamp"
    Color viewColor;           ///< "getDSColor", black when it cannot be restored
    Color viewBGColor;         ///< "setBGDTColor", clear when it cannot be restored
    bool backgroundOn = false; ///< "getBGDTColorMode": the background row shows its swatch, else "OFF"
    std::string fontName;      ///< "getDateFontFormat" ("Helvetica Neue" when absent): the "Font Format" font
    /// Subtitle of each row (UTF-8): the date text, the size and transparency with " %", the date text again
    /// (drawn in the date font), the position ("Bottom Right" when absent), "" for the stamp colour, and ""
    /// or "OFF" for the background.
    std::array<std::string, count> arrSubTitle;

    /// Whether row `row` shows a colour swatch (the stamp colour always, the background while it is on).
    bool showsSwatch(int row) const;

    static DateStampRows read(const SettingsStore& store, const DateStampFormatter& formatter);
};

} // namespace qm
