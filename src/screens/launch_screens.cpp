/*
 * Maps the two screen identifiers the launch screen can open to factories that each build a titled
 * placeholder screen.
 */
#include "screens/launch_screens.h"

#include "screens/placeholder_screen.h"

namespace qm {

void registerLaunchScreens(ScreenRegistry& registry) {
    registry.add("HomeVC", [] { return std::make_unique<PlaceholderScreen>("Home"); });
    registry.add("AppPermissionViewController",
                 [] { return std::make_unique<PlaceholderScreen>("Permissions"); });
}

} // namespace qm
