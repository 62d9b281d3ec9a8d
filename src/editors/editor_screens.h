#pragma once

#include "pipeline/app_services.h"
#include "ui/screen_registry.h"

namespace qm {

class Presenter;

/// Registers the editor screens by identifier ("PositionVC", "StampSizeVC", "stampingSettingVC",
/// "DevicenameVC", "CaptureByVC", "LogoVC", "ColourVC"), each under the name the home screen opens it by.
/// Call after `registerAppScreens`. `services` and `presenter` must outlive the registry's screens.
void registerEditorScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter);

} // namespace qm
