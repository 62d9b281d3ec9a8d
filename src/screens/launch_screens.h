#pragma once

#include "ui/screen_registry.h"

namespace qm {

/// Registers the screens the launch screen leads to: "HomeVC" (the home screen) and
/// "AppPermissionViewController" (the permissions screen). Both are placeholders showing their title until
/// the real screens replace the factories here.
void registerLaunchScreens(ScreenRegistry& registry);

} // namespace qm
