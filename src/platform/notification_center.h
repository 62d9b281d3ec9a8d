#pragma once

#include "platform/error.h"

#include <QDateTime>

#include <string>

namespace qm {

/// A local notification: shown by the desktop at `fireAt`.
struct LocalNotification {
    std::string identifier; ///< a newer notification with the same identifier replaces a pending one
    std::string title;
    std::string body;
    QDateTime fireAt;

    bool operator==(const LocalNotification&) const = default;
};

/// Schedules local notifications. Main thread.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    /// Adds `notification`, replacing a pending one with the same identifier. Errors: Io when it cannot be
    /// kept until its time.
    virtual Result<void> add(const LocalNotification& notification) = 0;
};

/// Shows a notification now, through the desktop's notification service.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    /// Errors: Unsupported when the desktop has no notification service; Io when it refuses.
    virtual Result<void> show(const std::string& title, const std::string& body) = 0;
};

} // namespace qm
