/*
 * Tests how PushMessages records an opened push message in the settings store and acts on it
 * later, at most once. handlePushOpened sets the flag under "setnotificationBool" and, when both
 * type and title are non-empty, stores the type and emits setBoolForNotification.
 * performPushAction then reads what was stored, calls one of the four Recorder callbacks, clears
 * the flag and returns which action ran. The calls must come in that order: a stored type with no
 * opened message never acts. Each case builds its own TempHome, so stored keys never leak from one
 * case into the next.
 */
#include "core/push_messages.h"

#include "core/settings_store.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Collects callback invocations as strings in call order, so a test can compare the exact sequence
// with an expected vector; the lambdas capture this, so the Recorder must outlive any use of the
// PushActions it returns.
struct Recorder {
    std::vector<std::string> calls;
    PushActions actions() {
        return {[this] { calls.push_back("share"); }, [this] { calls.push_back("rate"); },
                [this](const std::string& text) { calls.push_back("message:" + text); },
                [this](const std::string& address) { calls.push_back("link:" + address); }};
    }
};

// Only type and title are set; every other field keeps PushMessage's default.
PushMessage message(const std::string& type, const std::string& title) {
    PushMessage m;
    m.type = type;
    m.title = title;
    return m;
}

TEST(PushMessages, AnOpenedMessageStartingTheAppActsOnceByItsType) {
    struct Row {
        const char* type;
        const char* title;
        PushAction action;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"share", "ignored", PushAction::Share, {"share"}},
        {"rate", "ignored", PushAction::Rate, {"rate"}},
        {"message", "New fonts are here", PushAction::Message, {"message:New fonts are here"}},
        {"link",
         "https://quillmark.org/news?id=3",
         PushAction::Link,
         {"link:https://quillmark.org/news?id=3"}},
        {"link", "http://example.org", PushAction::Link, {"link:http://example.org"}},
        {"link", "file:///etc/passwd", PushAction::None, {}},
        {"link", "mailto:someone@example.org", PushAction::None, {}},
        {"link", "javascript:alert(1)", PushAction::None, {}},
        {"link", "/usr/bin/xterm", PushAction::None, {}},
        {"link", "https://", PushAction::None, {}},
        {"video", "anything", PushAction::None, {}},
        {"Share", "case matters", PushAction::None, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.title);
        // A new home for each row keeps one row's flag and type out of the next.
        test::TempHome home;
        PushMessages push(home.store());
        int posted = 0;
        QObject::connect(&push, &PushMessages::setBoolForNotification, [&] { ++posted; });
        push.handlePushOpened(message(row.type, row.title));
        // Even rows that end in None post the signal once and store the flag and type: rejection
        // happens when acting, not when the message is opened.
        EXPECT_EQ(posted, 1);
        EXPECT_TRUE(home.store().getBool("setnotificationBool"));
        EXPECT_EQ(home.store().getString("getNotificationType"), row.type);

        Recorder recorder;
        EXPECT_EQ(push.performPushAction(recorder.actions()), row.action);
        EXPECT_EQ(recorder.calls, row.calls);
        // Acting clears the flag whatever the action was, so the second call returns None and adds
        // no calls.
        EXPECT_FALSE(home.store().getBool("setnotificationBool"));
        EXPECT_EQ(push.performPushAction(recorder.actions()), PushAction::None) << "acts only once";
        EXPECT_EQ(recorder.calls, row.calls);
    }
}

// An empty type or an empty title sets the flag but stores neither field and posts nothing, so the
// later performPushAction finds nothing to act on, yet still clears the flag.
TEST(PushMessages, AMessageWithoutTypeOrTitleOnlySetsTheFlag) {
    for (const auto& [type, title] : {std::pair{"", "Hello"}, std::pair{"message", ""}}) {
        test::TempHome home;
        PushMessages push(home.store());
        int posted = 0;
        QObject::connect(&push, &PushMessages::setBoolForNotification, [&] { ++posted; });
        push.handlePushOpened(message(type, title));
        EXPECT_EQ(posted, 0);
        EXPECT_TRUE(home.store().getBool("setnotificationBool"));
        EXPECT_FALSE(home.store().getString("getNotificationType"));
        EXPECT_FALSE(home.store().getString("getNotificationTitle"));
        Recorder recorder;
        EXPECT_EQ(push.performPushAction(recorder.actions()), PushAction::None);
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_FALSE(home.store().getBool("setnotificationBool"));
    }
}

TEST(PushMessages, AMessageWithoutTypeNeverReplaysAnEarlierOne) {
    // An earlier message either acted at start or was opened while the home screen was up (stored, flag
    // cleared by the observer); a later one without type or title must not bring it back.
    for (const bool actedBefore : {true, false}) {
        SCOPED_TRACE(actedBefore ? "the earlier message acted" : "the earlier message was opened in the app");
        test::TempHome home;
        PushMessages push(home.store());
        Recorder recorder;
        // The earlier message is a valid link, so any replay of it would show up as a "link:"
        // call.
        push.handlePushOpened(message("link", "https://example.org/old-offer"));
        if (actedBefore) {
            EXPECT_EQ(push.performPushAction(recorder.actions()), PushAction::Link);
            EXPECT_FALSE(home.store().getString("getNotificationType")) << "handled, so forgotten";
            EXPECT_FALSE(home.store().getString("getNotificationTitle"));
        } else {
            // Clearing the flag by hand plays the observer that consumed the message inside the
            // app; the old type and title stay stored in this branch.
            home.store().setBool("setnotificationBool", false);
        }
        // Only calls caused by the later, incomplete messages are counted.
        recorder.calls.clear();
        for (const auto& [type, title] : {std::pair{"", "x"}, std::pair{"message", ""}}) {
            // Each incomplete message sets the flag again, so performPushAction does look, and
            // must return None rather than act on the old link's type and title.
            push.handlePushOpened(message(type, title));
            EXPECT_EQ(push.performPushAction(recorder.actions()), PushAction::None);
        }
        EXPECT_TRUE(recorder.calls.empty());
    }
}

// A type left in the store without an opened message, as from an earlier run, never triggers an
// action.
TEST(PushMessages, NothingHappensWithoutAnOpenedMessage) {
    test::TempHome home;
    home.store().setString("getNotificationType", "share");
    PushMessages push(home.store());
    Recorder recorder;
    EXPECT_EQ(push.performPushAction(recorder.actions()), PushAction::None);
    EXPECT_TRUE(recorder.calls.empty());
}

} // namespace
} // namespace qm
