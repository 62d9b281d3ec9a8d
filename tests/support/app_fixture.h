#pragma once

#include "pipeline/app_services.h"
#include "platform/app_config.h"
#include "platform/manual_main_queue.h"
#include "platform/screen_metrics.h"
#include "support/fake_camera.h"
#include "support/fake_permissions.h"
#include "support/fake_url_opener.h"
#include "support/temp_home.h"
#include "ui/app_window.h"
#include "ui/screen_registry.h"

#include <memory>

namespace qm::test {

/// The app's window on a fresh home, the manual clock and a recording URL opener: every screen registered as
/// the app registers it, nothing on the stack yet. The window is 390 × 844 and shown (offscreen).
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    /// Pushes `identifier` without animation and returns the screen, as its class.
    template <typename T> T* open(const std::string& identifier, const QVariantMap& modes = {}) {
        return qobject_cast<T*>(window->push(identifier, modes, false));
    }
    /// Runs the main queue `ms` forward and lets Qt deliver what that posted.
    void advance(int ms);
    /// A stamp ready to use: "Jane Doe" on a "Pixel 8", the stamp at `stampSize` % wide, the date stamp at
    /// 30 %, both opaque.
    void setUpStamp(int stampSize = 50);

    TempHome home;
    ManualMainQueue queue;
    FakeUrlOpener urls;
    FakePermissions permissions;
    AppConfig config;
    bool connected = true;
    /// What the camera the app opens does.
    std::shared_ptr<FakeCameraScript> camera = std::make_shared<FakeCameraScript>();
    AppServices services;
    ScreenRegistry registry;
    std::unique_ptr<AppWindow> window;

private:
    ScreenMetrics previousMetrics_;
};

} // namespace qm::test
