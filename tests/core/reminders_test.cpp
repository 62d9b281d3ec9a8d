/*
 * Tests Reminders, which turns stamp counts into milestone notifications, and
 * ScheduledNotifications, which keeps pending notifications in a JSON file and shows them through
 * a desktop notifier once they fall due. Time comes from ManualMainQueue: advance runs queued
 * work, and each clock lambda adds queue.now() milliseconds to a fixed start, so timers and the
 * wall clock move together. Reminders reads the count from the settings store and schedules
 * through the same ScheduledNotifications object, whose pending list and notifier the tests then
 * inspect. The restart tests reuse one file with new ScheduledNotifications objects to check what
 * survives between runs.
 */
#include "core/reminders.h"

#include "core/settings_store.h"
#include "platform/manual_main_queue.h"
#include "platform/scheduled_notifications.h"
#include "support/console_capture.h"
#include "support/fake_desktop_notifier.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>

namespace qm {
namespace {

// The seconds make minute rounding visible: 09:41:37 plus twenty minutes is 10:01:37, yet the
// expected fire time is 10:01:00.
const QDateTime kStart(QDate(2026, 3, 14), QTime(9, 41, 37));

/// A home, the manual clock driving both the main queue and the wall clock, and the notifications.
struct Fixture {
    test::TempHome home;
    ManualMainQueue queue;
    test::FakeDesktopNotifier notifier;
    // Members are built in declaration order, so file, notifier, queue and clock exist before
    // notifications uses them, and reminders comes last; reordering these fields would pass parts
    // that are not yet built.
    std::filesystem::path file = home.path() / "notifications.json";
    ScheduledNotifications::Clock clock = [this] { return kStart.addMSecs(queue.now()); };
    ScheduledNotifications notifications{file, notifier, queue, clock};
    Reminders reminders{home.store(), notifications, clock};

    // Stores the count as the app would and then asks for a check, because checkMilestone reads
    // "setStampCount" from the store instead of taking it as an argument.
    void stampedWithCount(std::int64_t count) {
        home.store().setInt("setStampCount", count);
        reminders.checkMilestone();
    }
};

// Only exactly 100, 200, 300, 400 and 500 have a text, and 500 is worded differently; zero,
// negatives, counts in between and counts above 500 give none.
TEST(Reminders, MilestoneTextsAreOnlyForTheFiveCounts) {
    const std::pair<std::int64_t, const char*> rows[] = {
        {100, "Bravo! You have stamped 100 photos using Quillmark."},
        {200, "Bravo! You have stamped 200 photos using Quillmark."},
        {300, "Bravo! You have stamped 300 photos using Quillmark."},
        {400, "Bravo! You have stamped 400 photos using Quillmark."},
        {500, "Wow! you have just finished Stamping 500 photos using Quillmark application."},
    };
    for (const auto& [count, body] : rows)
        EXPECT_EQ(Reminders::milestoneBody(count), body);
    for (std::int64_t other : {0, 1, 99, 101, 150, 499, 501, 600, 1000, -100})
        EXPECT_FALSE(Reminders::milestoneBody(other)) << other;
}

TEST(Reminders, TheHundredthStampSchedulesOneNotificationTwentyMinutesAheadAtTheMinute) {
    Fixture f;
    test::ConsoleCapture console;
    f.stampedWithCount(100);
    // Counts 101 and 102 have no milestone text, so the single pending entry is still the one from
    // 100.
    f.stampedWithCount(101);
    f.stampedWithCount(102);
    ASSERT_EQ(f.notifications.pending().size(), 1u);
    const LocalNotification& pending = f.notifications.pending().front();
    EXPECT_EQ(pending.identifier, "Stamp");
    EXPECT_EQ(pending.title, "Quillmark");
    EXPECT_EQ(pending.body, "Bravo! You have stamped 100 photos using Quillmark.");
    EXPECT_EQ(pending.fireAt, QDateTime(QDate(2026, 3, 14), QTime(10, 1)));
    // Reminders prints the rounded fire time and then a fixed line; ConsoleCapture keeps both, in
    // order.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"2026-03-14 10:01", "Terminated app after noti"}));

    // After 19 minutes the clock reads 10:00:37, still before 10:01, so nothing shows; one more
    // minute reaches 10:01:37 and the entry fires.
    f.queue.advance(19 * 60 * 1000);
    EXPECT_TRUE(f.notifier.shown.empty());
    f.queue.advance(60 * 1000);
    ASSERT_EQ(f.notifier.shown.size(), 1u);
    EXPECT_EQ(f.notifier.shown[0].first, "Quillmark");
    EXPECT_EQ(f.notifier.shown[0].second, "Bravo! You have stamped 100 photos using Quillmark.");
    EXPECT_TRUE(f.notifications.pending().empty());
    // A shown entry leaves the pending list, so another hour shows nothing more.
    f.queue.advance(60 * 60 * 1000);
    EXPECT_EQ(f.notifier.shown.size(), 1u) << "shown once";
}

TEST(Reminders, ALaterMilestoneReplacesAPendingOne) {
    Fixture f;
    f.stampedWithCount(200);
    f.queue.advance(5 * 60 * 1000);
    // The 300 milestone at minute five replaces the pending 200 one instead of adding a second
    // entry, and forty minutes later only the 300 text has been shown.
    f.stampedWithCount(300);
    ASSERT_EQ(f.notifications.pending().size(), 1u);
    EXPECT_EQ(f.notifications.pending().front().body, "Bravo! You have stamped 300 photos using Quillmark.");
    f.queue.advance(40 * 60 * 1000);
    ASSERT_EQ(f.notifier.shown.size(), 1u);
    EXPECT_EQ(f.notifier.shown[0].second, "Bravo! You have stamped 300 photos using Quillmark.");
}

TEST(ScheduledNotifications, ANotificationDueWhileTheProgramWasClosedShowsAtTheNextStart) {
    test::TempHome home;
    const auto file = home.path() / "notifications.json";
    test::FakeDesktopNotifier notifier;
    {
        // The first instance is destroyed at the end of this block, standing for a program that
        // exits with two saved entries, due ten minutes and two hours after kStart.
        ManualMainQueue queue;
        ScheduledNotifications first(file, notifier, queue, [] { return kStart; });
        ASSERT_TRUE(first.add({"Stamp", "Quillmark", "due while closed", kStart.addSecs(600)}));
        ASSERT_TRUE(first.add({"Later", "Quillmark", "still ahead", kStart.addSecs(7200)}));
    }
    EXPECT_TRUE(notifier.shown.empty());

    ManualMainQueue queue;
    // The restart comes an hour after kStart, so the ten-minute entry is already overdue and the
    // two-hour one is still an hour away.
    const QDateTime restart = kStart.addSecs(3600);
    ScheduledNotifications second(file, notifier, queue, [&] { return restart.addMSecs(queue.now()); });
    // start loads the file and at once shows what is overdue, leaving only the later entry
    // pending.
    second.start();
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, "due while closed");
    ASSERT_EQ(second.pending().size(), 1u);
    // One more hour reaches exactly kStart plus two hours, when the second entry shows.
    queue.advance(3600 * 1000);
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[1].second, "still ahead");

    ManualMainQueue third;
    // A third start, later still, shows nothing more, because both shown entries are gone from the
    // file.
    ScheduledNotifications again(file, notifier, third, [&] { return restart.addSecs(7200); });
    again.start();
    EXPECT_EQ(notifier.shown.size(), 2u) << "a shown notification is not kept";
}

// A file cut off mid-JSON loads as an empty list rather than as an error, and the instance can
// still add entries and fire them.
TEST(ScheduledNotifications, ADamagedListCountsAsEmpty) {
    test::TempHome home;
    const auto file = home.path() / "notifications.json";
    QFile damaged(QString::fromStdString(file.string()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[{\"identifier\":");
    damaged.close();
    test::FakeDesktopNotifier notifier;
    ManualMainQueue queue;
    ScheduledNotifications notifications(file, notifier, queue, [&] { return kStart.addMSecs(queue.now()); });
    notifications.start();
    EXPECT_TRUE(notifications.pending().empty());
    ASSERT_TRUE(notifications.add({"Stamp", "Quillmark", "fresh", kStart.addSecs(60)}));
    queue.advance(60 * 1000);
    EXPECT_EQ(notifier.shown.size(), 1u);
}

} // namespace
} // namespace qm
