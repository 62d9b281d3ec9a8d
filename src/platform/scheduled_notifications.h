#pragma once

#include "platform/notification_center.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class MainQueue;

/// Local notifications on a desktop: pending ones are kept in a small JSON file, so a notification whose
/// time passes while the program is closed is shown at its next start; while it runs, each is shown through
/// the desktop notifier when its time comes (a timer on the main queue). Main thread.
class ScheduledNotifications : public NotificationCenter {
public:
    using Clock = std::function<QDateTime()>;

    /// Keeps its pending list in `file` (made on the first add). `notifier`, `queue` must outlive it.
    ScheduledNotifications(std::filesystem::path file, DesktopNotifier& notifier, MainQueue& queue,
                           Clock now = &QDateTime::currentDateTime);

    /// Reads the pending list, shows at once those whose time has passed and arms the timer for the rest.
    /// An unreadable or damaged file counts as empty (one console line).
    void start();

    /// Adds or replaces by identifier, writes the list and re-arms the timer. Errors: Io when the list
    /// cannot be written (the notification is still shown while the program runs).
    Result<void> add(const LocalNotification& notification) override;

    /// The notifications not yet shown, earliest first.
    const std::vector<LocalNotification>& pending() const { return pending_; }

private:
    void showDue();
    void arm();
    Result<void> save() const;

    std::filesystem::path file_;
    DesktopNotifier& notifier_;
    MainQueue& queue_;
    Clock now_;
    std::vector<LocalNotification> pending_;
    unsigned generation_ = 0;
    /// Timers already queued do nothing once the object is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace qm
