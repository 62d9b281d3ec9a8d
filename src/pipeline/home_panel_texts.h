#pragma once

#include "core/color.h"

#include <optional>
#include <string>

namespace qm {

class SettingsStore;

/// What the home screen's settings tables show, read from the settings at one moment: the value text of
/// every row, the colour swatches and which logo the logo row shows. No widgets: the panel paints it.
struct HomePanelTexts {
    /// The device row's text while each photo's camera names the device.
    static const char* const kDeviceNameFromCamera;

    // The top table.
    /// The stamp's device name, kDeviceNameFromCamera when each photo's camera names it, or "OFF" when the
    /// device line is off.
    std::string deviceName;
    std::string creditName; ///< "setShotByName" ("Your Name" when absent), or "OFF" when the line is off

    // The settings table, section 0 and 1.
    std::string fontName;     ///< "settblFontname" ("Helvetica Neue" when absent)
    std::string stampSize;    ///< "setStampSliderValue" followed by " %"
    std::string transparency; ///< "setStampTransValue" followed by " %"
    std::string logoPosition; ///< "setLogoPosition" ("Left to Text" when absent)
    std::string position;     ///< "position" ("Bottom Left" when absent)
    std::string dateStamp;    ///< "ON" or "OFF"
    Color fontColor;          ///< "saveColor", black when it cannot be restored
    Color logoColor;          ///< "setlogoColor", black when it cannot be restored
    /// "setBGColor" (clear when it cannot be restored) with the background mode on; nothing when it is off,
    /// and the row then reads "OFF".
    std::optional<Color> backgroundColor;

    // The logo row's swatch.
    bool customLogo = false;    ///< "getCollviewBool": one of the user's own logos
    std::int64_t logoIndex = 0; ///< "getSelectedImageIndex"
    bool tintLogo = true;       ///< false when "setImageColor" is on (the logo keeps its own colours)

    static HomePanelTexts read(const SettingsStore& store);
};

} // namespace qm
