#include "editors/editor_screens.h"

#include "editors/capture_by_vc.h"
#include "editors/devicename_vc.h"
#include "editors/logo_vc.h"
#include "ui/placeholder_screen.h"

#include <utility>

namespace qm {

void registerEditorScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter) {
    registry.add("DevicenameVC",
                 [services, &presenter] { return std::make_unique<DevicenameVC>(services, presenter); });
    registry.add("CaptureByVC",
                 [services, &presenter] { return std::make_unique<CaptureByVC>(services, presenter); });
    registry.add("LogoVC", [services, &presenter] { return std::make_unique<LogoVC>(services, presenter); });
    // Editors not built yet open a placeholder that names them and the modes they were opened with.
    const std::pair<const char*, const char*> placeholders[] = {
        {"StampSizeVC", "Stamp Style"},
        {"PositionVC", "Position"},
        {"ColourVC", "Colour"},
        {"stampingSettingVC", "Date & Time Stamp"},
    };
    for (const auto& [identifier, title] : placeholders) {
        registry.add(identifier, [identifier, title, &presenter] {
            return std::make_unique<PlaceholderScreen>(identifier, title, presenter);
        });
    }
}

} // namespace qm
