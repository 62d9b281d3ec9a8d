/*
 * Fills the screen registry with a factory for each editor screen, keyed by the name the presenter
 * opens it under.
 */
#include "editors/editor_screens.h"

#include "editors/capture_by_vc.h"
#include "editors/colour_vc.h"
#include "editors/devicename_vc.h"
#include "editors/logo_vc.h"
#include "editors/position_vc.h"
#include "editors/stamp_size_vc.h"
#include "editors/stamping_setting_vc.h"

namespace qm {

void registerEditorScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter) {
    // Every factory copies `services` into its lambda but holds `presenter` by reference. Each
    // call builds a new screen, so one registered name can be opened more than once.
    registry.add("DevicenameVC",
                 [services, &presenter] { return std::make_unique<DevicenameVC>(services, presenter); });
    registry.add("CaptureByVC",
                 [services, &presenter] { return std::make_unique<CaptureByVC>(services, presenter); });
    registry.add("LogoVC", [services, &presenter] { return std::make_unique<LogoVC>(services, presenter); });
    registry.add("ColourVC",
                 [services, &presenter] { return std::make_unique<ColourVC>(services, presenter); });
    registry.add("stampingSettingVC",
                 [services, &presenter] { return std::make_unique<stampingSettingVC>(services, presenter); });
    registry.add("PositionVC",
                 [services, &presenter] { return std::make_unique<PositionVC>(services, presenter); });
    registry.add("StampSizeVC",
                 [services, &presenter] { return std::make_unique<StampSizeVC>(services, presenter); });
}

} // namespace qm
