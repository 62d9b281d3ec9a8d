#include "editors/editor_screens.h"

#include "stamp/screen_scaling.h"
#include "ui/placeholder_screen.h"

#include <utility>

namespace qm {

void registerEditorScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter) {
    // Editors not built yet open a placeholder that names them and the modes they were opened with.
    const std::pair<const char*, const char*> placeholders[] = {
        {"LogoVC", "Logo"},
        {"DevicenameVC", "Device Name"},
        {"CaptureByVC", "Shot By"},
        {"StampSizeVC", "Stamp Style"},
        {"PositionVC", "Position"},
        {"ColourVC", "Colour"},
        {"stampingSettingVC", "Date & Time Stamp"},
    };
    for (const auto& [identifier, title] : placeholders) {
        registry.add(identifier, [identifier, title, &presenter] {
            return std::make_unique<PlaceholderScreen>(
                identifier, title, static_cast<int>(ScreenScaling::navigationBarHeight()), presenter);
        });
    }
}

} // namespace qm
