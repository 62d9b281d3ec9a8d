/*
 * Schedules milestone congratulations. checkMilestone reads the stamp count, milestoneBody maps it
 * to a text, and scheduleReminder hands a minute-aligned notification to the notification center,
 * with the time taken from the injected clock so tests can replace it.
 */
#include "core/reminders.h"

#include "core/settings_store.h"
#include "platform/console.h"
#include "platform/notification_center.h"

namespace qm {

Reminders::Reminders(SettingsStore& store, NotificationCenter& notifications, Clock now)
    : store_(store), notifications_(notifications), now_(std::move(now)) {}

std::optional<std::string> Reminders::milestoneBody(std::int64_t count) {
    switch (count) {
    case 500:
        return "Wow! you have just finished Stamping 500 photos using Quillmark application.";
    case 400:
    case 300:
    case 200:
    case 100:
        // 100 to 400 share one wording with the number filled in, 500 has its own, and every other
        // count gives nothing.
        return "Bravo! You have stamped " + std::to_string(count) + " photos using Quillmark.";
    default:
        return std::nullopt;
    }
}

void Reminders::checkMilestone() {
    if (const auto body = milestoneBody(store_.getInt("setStampCount")))
        scheduleReminder(*body, milestoneIdentifier);
}

void Reminders::scheduleReminder(const std::string& body, const std::string& identifier) {
    // The notification matches the date down to the minute, so it comes at that minute's start.
    QDateTime fire = now_().addSecs(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
    // QTime(hour, minute) zeroes seconds and milliseconds: a call at 10:07:45 plus 20 minutes
    // gives 10:27:45, which is scheduled at 10:27:00.
    fire.setTime(QTime(fire.time().hour(), fire.time().minute()));
    const auto added = notifications_.add({identifier, "Quillmark", body, fire});
    if (!added) {
        Console::print(added.error().describe());
        return;
    }
    Console::print(fire.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString());
    Console::print("Terminated app after noti");
}

} // namespace qm
