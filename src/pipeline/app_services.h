#pragma once

#include <functional>
#include <memory>

namespace qm {

class CameraCapture;
class MainQueue;
class Permissions;
class PushMessages;
class SettingsStore;
class UrlOpener;
struct AppConfig;

/// The services every screen works with, handed to each when it is made. Screens read settings from the
/// store at the moment they need them and never keep copies.
struct AppServices {
    SettingsStore* store = nullptr;
    MainQueue* queue = nullptr;
    UrlOpener* urls = nullptr;
    const AppConfig* config = nullptr;
    /// Camera, microphone and photo library access.
    const Permissions* permissions = nullptr;
    /// The connectivity monitor's flag, read before anything that needs the network.
    std::function<bool()> isConnected;
    /// Opens the camera the in-app capture uses; no camera when empty.
    std::function<std::unique_ptr<CameraCapture>()> makeCamera;
    /// Opened push messages, acted on by the home screen (may be null).
    PushMessages* push = nullptr;
    /// The milestone check, run after each saved photo or video before the stamp count is raised (may be
    /// empty).
    std::function<void()> checkMilestone;
};

} // namespace qm
