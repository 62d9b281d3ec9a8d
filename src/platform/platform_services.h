#pragma once

#include <functional>
#include <string>

namespace qm {

/// A push message as the push client hands it over.
struct PushMessage {
    std::string identifier;
    std::string launchUrl;
    bool contentAvailable = false;
    std::string type;  ///< additional data "type"
    std::string title; ///< additional data "title"
};

/// The push notification client. Here it is a local inbox: messages arrive through
/// `quillmark-app --push '{...}'`; nothing is registered with or sent to any server.
class PushClient {
public:
    using Handler = std::function<void(const PushMessage&)>;
    virtual ~PushClient() = default;
    /// Starts the client with the service's application identifier and the two handlers.
    virtual void initialize(const std::string& appId, Handler received, Handler opened) = 0;
    /// Asks for notification permission; `answer` gets whether the user accepted.
    virtual void requestPermission(std::function<void(bool)> answer) = 0;
};

/// Analytics/remote-configuration client and crash reporter, in their smallest honest form.
class TelemetryServices {
public:
    virtual ~TelemetryServices() = default;
    virtual void configureAnalytics() = 0;
    virtual void startCrashReporter(bool debug) = 0;
};

/// Keeps text fields clear of the on-screen keyboard; one switch.
class KeyboardManager {
public:
    virtual ~KeyboardManager() = default;
    virtual void setEnabled(bool enabled) = 0;
};

/// Keeps the process alive for work that must finish when the app goes to the background.
class BackgroundTasks {
public:
    virtual ~BackgroundTasks() = default;
    /// Begins a task; `expiration` runs if the system is about to end it. Returns the task id.
    virtual int begin(std::function<void()> expiration) = 0;
    virtual void end(int task) = 0;
};

} // namespace qm
