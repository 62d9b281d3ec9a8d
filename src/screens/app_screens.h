#pragma once

#include "pipeline/app_services.h"
#include "ui/screen_registry.h"

namespace qm {

class Presenter;

/// Registers the screens of the stamping pipeline and the auxiliary screens by identifier ("HomeVC",
/// "PreviewVC", "AppPermissionViewController", "sendanErrorViewController", "MoreAppsVC",
/// "privacyPolicyViewController"); the editors register theirs with `registerEditorScreens`. `services` and
/// `presenter` must outlive the registry's screens.
void registerAppScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter);

} // namespace qm
