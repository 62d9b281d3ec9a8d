/*
 * Fills the registry with one factory per screen identifier; each factory builds a new screen only
 * when its identifier is asked for, from a copy of the services and the shared presenter.
 */
#include "screens/app_screens.h"

#include "screens/app_permission_view_controller.h"
#include "screens/home_vc.h"
#include "screens/more_apps_vc.h"
#include "screens/preview_vc.h"
#include "screens/privacy_policy_view_controller.h"
#include "screens/sendan_error_view_controller.h"

namespace qm {

// Each lambda captures `services` by value and `presenter` by reference, so the presenter must
// outlive every factory call, while each screen gets its own copy of the services.
void registerAppScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter) {
    registry.add("HomeVC", [services, &presenter] { return std::make_unique<HomeVC>(services, presenter); });
    registry.add("PreviewVC",
                 [services, &presenter] { return std::make_unique<PreviewVC>(services, presenter); });
    registry.add("AppPermissionViewController", [services, &presenter] {
        return std::make_unique<AppPermissionViewController>(services, presenter);
    });
    registry.add("sendanErrorViewController", [services, &presenter] {
        return std::make_unique<SendanErrorViewController>(services, presenter);
    });
    registry.add("MoreAppsVC",
                 [services, &presenter] { return std::make_unique<MoreAppsVC>(services, presenter); });
    registry.add("privacyPolicyViewController", [services, &presenter] {
        return std::make_unique<PrivacyPolicyViewController>(services, presenter);
    });
}

} // namespace qm
