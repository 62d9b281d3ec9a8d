#pragma once

#include "platform/error.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

class NotificationCenter;
class SettingsStore;

/// Milestone congratulations: when the stamp count reaches 100, 200, 300, 400 or 500, a notification
/// titled "Quillmark" is scheduled 20 minutes ahead under the identifier "Stamp", so a newer milestone
/// replaces one still pending. Main thread.
class Reminders {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::minutes delay{20};
    static constexpr const char* milestoneIdentifier = "Stamp";

    /// `store` and `notifications` must outlive the object.
    Reminders(SettingsStore& store, NotificationCenter& notifications,
              Clock now = &QDateTime::currentDateTime);

    /// Run after each saved photo or video, before "setStampCount" is raised: schedules the milestone
    /// text for the current count, if it is one.
    void checkMilestone();

    /// Schedules `body` under `identifier` at the start of the minute 20 minutes from now, and prints the
    /// time ("yyyy-MM-dd HH:mm") or why it could not be kept.
    void scheduleReminder(const std::string& body, const std::string& identifier);

    /// The congratulation for `count`, when it is a milestone.
    static std::optional<std::string> milestoneBody(std::int64_t count);

private:
    SettingsStore& store_;
    NotificationCenter& notifications_;
    Clock now_;
};

} // namespace qm
