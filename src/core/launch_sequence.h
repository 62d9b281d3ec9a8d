#pragma once

#include "platform/error.h"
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
    /// Makes sure the custom logo store holds its add tile at entry 0; called at every launch after the
    /// first-launch step, so it must do nothing when the tile is already there.
    std::function<void()> ensureAddTile;
};

/// The start of every process of the app: brings the settings store to its first-launch state or repairs
/// values older versions left, counts the launch and starts the platform services. Runs on the main thread.
class LaunchSequence {
public:
    explicit LaunchSequence(LaunchServices services) : services_(std::move(services)) {}

    /// Runs the fifteen steps in order and returns true. Steps 3 to 12 read and write the store as one
    /// transaction: when the store cannot be locked or read, the sequence prints why, writes nothing, skips
    /// the platform services and returns false (the program should not go on).
    bool run();

    /// The nine-position index the old position name repair stores ("topLeft" → 0 …), -1 for other names.
    static int repairedPositionIndex(const std::string& oldName);

private:
    void settleSettings();
    void startPushClient();
    LaunchServices services_;
};

/// Writes the first-launch state of a fresh installation without counting an app launch (the CLI's start):
/// every first-launch value except "LaunchCounter", which stays absent so that the app's first start still
/// runs as its first launch. Does nothing when the store has been set up before ("setFirstTime" is true).
/// One transaction: errors (Io) when the store cannot be locked, read or written, and then nothing is kept.
Result<void> ensureFirstLaunchState(SettingsStore& store, double screenWidth,
                                    const std::string& detectedDeviceName);

} // namespace qm
