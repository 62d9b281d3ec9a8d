#pragma once

#include "core/color.h"

#include <QString>

#include <optional>
#include <string>

namespace qm {

class SettingsStore;

/// Which stamp colour the colour editor changes, and where that colour lives in the settings: the colour
/// key, the key that records where it was picked, and for backgrounds the key that switches it on.
struct ColourTarget {
    std::string colourKey;
    std::string indexKey;
    std::optional<std::string> modeKey; ///< backgrounds only
    Color fallback;                     ///< the colour while the key holds none

    /// The target the opener names: `strNavigation` "Font Color" (the stamp's text), "Logo Color" (a
    /// built-in logo's tint), "Background Color" (the stamp's background, or with `isDate` the date
    /// stamp's); any other title is the date stamp's text colour.
    static ColourTarget forNavigation(const QString& strNavigation, bool isDate);

    /// The target's colour: `fallback` when the key holds nothing or data that is not a colour.
    Color read(const SettingsStore& store) const;
};

} // namespace qm
