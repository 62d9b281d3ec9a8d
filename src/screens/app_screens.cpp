#include "screens/app_screens.h"

#include "screens/home_vc.h"
#include "screens/preview_vc.h"
#include "stamp/screen_scaling.h"
#include "ui/placeholder_screen.h"

#include <utility>

namespace qm {

void registerAppScreens(ScreenRegistry& registry, const AppServices& services, Presenter& presenter) {
    registry.add("HomeVC", [services, &presenter] { return std::make_unique<HomeVC>(services, presenter); });
    registry.add("PreviewVC",
                 [services, &presenter] { return std::make_unique<PreviewVC>(services, presenter); });
    const std::pair<const char*, const char*> placeholders[] = {
        {"AppPermissionViewController", "Permissions"},
        {"sendanErrorViewController", "Send An Error"},
        {"MoreAppsVC", "Our Apps"},
        {"privacyPolicyViewController", "Privacy Policy"},
    };
    for (const auto& [identifier, title] : placeholders) {
        registry.add(identifier, [identifier, title, &presenter] {
            return std::make_unique<PlaceholderScreen>(
                identifier, title, static_cast<int>(ScreenScaling::navigationBarHeight()), presenter);
        });
    }
}

} // namespace qm
