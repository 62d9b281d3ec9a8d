#pragma once

#include "platform/main_queue.h"
#include "platform/permissions.h"

#include <functional>
#include <string>

namespace qm {

class SettingsStore;

/// The launch screen's views as the flow drives them (`versionLabel`, `viewWhite`, `activityIndicator`).
class SplashScreen {
public:
    virtual ~SplashScreen() = default;
    virtual void setVersionText(const std::string& text) = 0;
    virtual void hideWhiteCover() = 0;
    /// Scales the activity indicator by `scale` and starts it spinning.
    virtual void startActivity(double scale) = 0;
    /// Stops the indicator; `hide` also hides it.
    virtual void stopActivity(bool hide) = 0;
};

struct SplashServices {
    SettingsStore* store = nullptr;
    const Permissions* permissions = nullptr;
    MainQueue* queue = nullptr;
    std::function<bool()> isConnected;
    std::string version;
    /// Pushes the screen with this identifier ("HomeVC", "AppPermissionViewController"), animated.
    std::function<void(const std::string&)> pushScreen;
};

/// What the launch screen does when it loads: shows the version, records the three access states and one
/// second later moves on to the home screen, or to the permissions screen when an access is missing.
class SplashFlow {
public:
    explicit SplashFlow(SplashServices services) : services_(std::move(services)) {}

    void run(SplashScreen& screen);
    void recordPermissionStates();
    /// "HomeVC" when all three permission flags are true, else "AppPermissionViewController".
    void navigationtoHome();

private:
    SplashServices services_;
};

} // namespace qm
