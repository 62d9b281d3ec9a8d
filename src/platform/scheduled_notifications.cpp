/*
 * Keeps pending local notifications in a list sorted by fire time, writes the list to a JSON file
 * after each change, and shows each entry through the desktop notifier when its time arrives.
 * start loads the file and calls showDue. showDue removes every due entry from the front, saves if
 * anything was removed, then calls arm; add also saves and calls arm. arm queues one callback on
 * the main queue, at most one minute ahead. A generation counter makes older callbacks do nothing,
 * and alive_ lets queued callbacks see that the object is gone.
 */
#include "platform/scheduled_notifications.h"

#include "platform/console.h"
#include "platform/main_queue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace qm {

namespace {

// Long waits are taken in steps, so a clock change (suspend, time zone) is noticed within one step.
constexpr qint64 kLongestWaitMs = 60 * 1000;

} // namespace

ScheduledNotifications::ScheduledNotifications(std::filesystem::path file, DesktopNotifier& notifier,
                                               MainQueue& queue, Clock now)
    : file_(std::move(file)), notifier_(notifier), queue_(queue), now_(std::move(now)) {}

void ScheduledNotifications::start() {
    // Cleared first, so calling start again reloads the file instead of appending duplicates.
    pending_.clear();
    QFile file(QString::fromStdString(file_.string()));
    // A missing file is the normal first run and prints nothing. An unopenable or non-array file
    // prints one line and gives an empty loop, since array() of a non-array document is empty.
    if (file.exists()) {
        const QJsonDocument document =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        if (!document.isArray())
            Console::print("pending notifications unreadable, dropped: " + file_.string());
        for (const QJsonValue& value : document.array()) {
            const QJsonObject entry = value.toObject();
            LocalNotification notification{
                entry.value(QLatin1String("identifier")).toString().toStdString(),
                entry.value(QLatin1String("title")).toString().toStdString(),
                entry.value(QLatin1String("body")).toString().toStdString(),
                QDateTime::fromString(entry.value(QLatin1String("fireAt")).toString(), Qt::ISODateWithMs)};
            // Entries with an unparsable fireAt or an empty identifier are dropped without a
            // message.
            if (notification.fireAt.isValid() && !notification.identifier.empty())
                pending_.push_back(std::move(notification));
        }
    }
    // A stable sort keeps the file's order among entries with the same fire time, so they are
    // shown in that order.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const auto& a, const auto& b) { return a.fireAt < b.fireAt; });
    showDue();
}

Result<void> ScheduledNotifications::add(const LocalNotification& notification) {
    // Replacing by identifier: the old entry goes first, then the new one is placed at its own
    // time.
    std::erase_if(pending_,
                  [&](const LocalNotification& p) { return p.identifier == notification.identifier; });
    // upper_bound places it after any entry with the same fireAt, so equal times are shown in the
    // order they were added.
    const auto at = std::upper_bound(pending_.begin(), pending_.end(), notification,
                                     [](const auto& a, const auto& b) { return a.fireAt < b.fireAt; });
    pending_.insert(at, notification);
    // arm runs even when saving failed, so the notification stays pending in memory and scheduled;
    // only the result reports the write error.
    auto saved = save();
    arm();
    return saved;
}

void ScheduledNotifications::showDue() {
    const QDateTime now = now_();
    bool changed = false;
    // The list is sorted, so all due entries sit at the front. Example: with entries at 9:00, 9:00
    // and 10:00 and now 9:30, the loop shows two and stops at 10:00.
    while (!pending_.empty() && pending_.front().fireAt <= now) {
        // Copied before erase, since a reference to the front would dangle afterwards.
        const LocalNotification due = pending_.front();
        pending_.erase(pending_.begin());
        changed = true;
        // A failed show is only logged; the entry is already removed and is not retried.
        if (auto shown = notifier_.show(due.title, due.body); !shown)
            Console::print("notification not shown: " + shown.error().describe());
    }
    // The file is rewritten only when something was shown, not on every timer step.
    if (changed) {
        if (auto saved = save(); !saved)
            Console::print(saved.error().describe());
    }
    arm();
}

void ScheduledNotifications::arm() {
    // The generation is bumped even when the list is empty, which makes any already queued
    // callback do nothing.
    const unsigned generation = ++generation_;
    if (pending_.empty())
        return;
    // Clamped to 0 for overdue entries and to one minute for distant ones. Example: an entry five
    // minutes ahead gives 60000 ms; showDue then finds nothing due and arms again with about
    // 240000, which is clamped again.
    const qint64 wait = std::clamp<qint64>(now_().msecsTo(pending_.front().fireAt), 0, kLongestWaitMs);
    // The weak pointer is checked before this is used; the generation check drops callbacks
    // replaced by a later arm.
    queue_.after(static_cast<int>(wait), [this, generation, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired() && generation == generation_)
            showDue();
    });
}

Result<void> ScheduledNotifications::save() const {
    QJsonArray entries;
    for (const LocalNotification& notification : pending_)
        entries.append(
            QJsonObject{{QStringLiteral("identifier"), QString::fromStdString(notification.identifier)},
                        {QStringLiteral("title"), QString::fromStdString(notification.title)},
                        {QStringLiteral("body"), QString::fromStdString(notification.body)},
                        {QStringLiteral("fireAt"), notification.fireAt.toString(Qt::ISODateWithMs)}});
    // A failure to create the folder is ignored here; opening the QSaveFile then fails and reports
    // it.
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous list in place.
    QSaveFile file(QString::fromStdString(file_.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entries).toJson()) < 0 || !file.commit())
        return fail(ErrorCode::Io,
                    "cannot keep the pending notifications: " + file.errorString().toStdString(),
                    file_.string());
    return {};
}

} // namespace qm
