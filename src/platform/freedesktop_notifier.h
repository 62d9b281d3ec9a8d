#pragma once

#include "platform/notification_center.h"

namespace qm {

/// Notifications through the freedesktop notification service (org.freedesktop.Notifications on the
/// session bus), with the application name "Quillmark" and the desktop's default message sound.
class FreedesktopNotifier : public DesktopNotifier {
public:
    /// Errors: Unsupported without a session bus or notification service; Io when the call fails.
    Result<void> show(const std::string& title, const std::string& body) override;
};

} // namespace qm
