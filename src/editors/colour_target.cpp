#include "editors/colour_target.h"

#include "core/color_archive.h"
#include "core/settings_store.h"
#include "platform/console.h"

namespace qm {

ColourTarget ColourTarget::forNavigation(const QString& strNavigation, bool isDate) {
    if (strNavigation == QLatin1String("Font Color"))
        return {"saveColor", "setcolorint", std::nullopt, Color::black()};
    if (strNavigation == QLatin1String("Logo Color"))
        return {"setlogoColor", "setcolorintlogo", std::nullopt, Color::black()};
    if (strNavigation == QLatin1String("Background Color")) {
        if (isDate)
            return {"setBGDTColor", "setcolorBGDTint", std::string("getBGDTColorMode"), Color::clear()};
        return {"setBGColor", "setcolorBGint", std::string("getBGColorMode"), Color::clear()};
    }
    return {"getDSColor", "setDSColorInt", std::nullopt, Color::black()};
}

Color ColourTarget::read(const SettingsStore& store) const {
    const std::optional<Bytes> data = store.getData(colourKey);
    if (!data)
        return fallback;
    // Unlike loadColor, which gives white for data that is not a colour, the editor then starts from the
    // target's own default; the console line is the same.
    auto color = unarchiveColor(*data);
    if (!color) {
        Console::print("color error " + color.error().message);
        return fallback;
    }
    return *color;
}

} // namespace qm
