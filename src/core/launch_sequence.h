#pragma once

#include "platform/platform_services.h"
#include "platform/screen_metrics.h"

#include <functional>
#include <string>

namespace qm {

class SettingsStore;

/// What the launch sequence talks to; the app wires the Linux services, tests wire fakes.
struct LaunchServices {
    SettingsStore* store = nullptr;
    ScreenMetrics screen;
    std::function<std::string()> detectedDeviceName;
    std::function<void()> startConnectivityMonitor;
    BackgroundTasks* backgroundTasks = nullptr;
    KeyboardManager* keyboard = nullptr;
    PushClient* push = nullptr;
    TelemetryServices* telemetry = nullptr;
    std::string pushAppId;
    /// Called when the user opens a push message.
    PushClient::Handler pushOpened;
};

/// The start of every process of the app: brings the settings store to its first-launch state or repairs
/// values older versions left, counts the launch and starts the platform services. Runs on the main thread.
class LaunchSequence {
public:
    explicit LaunchSequence(LaunchServices services) : services_(std::move(services)) {}

    /// Runs the fifteen steps in order; always returns true.
    bool run();

    /// The nine-position index the old position name repair stores ("topLeft" → 0 …), -1 for other names.
    static int repairedPositionIndex(const std::string& oldName);

private:
    void startPushClient();
    LaunchServices services_;
};

/// Writes the first-launch state of a fresh installation without counting an app launch (the CLI's start):
/// does nothing when the store has been launched before ("setFirstTime" is true).
void ensureFirstLaunchState(SettingsStore& store, double screenWidth, const std::string& detectedDeviceName);

} // namespace qm
