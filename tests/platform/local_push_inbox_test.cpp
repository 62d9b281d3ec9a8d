/*
 * Tests LocalPushInbox parsing and delivery. parse turns JSON object text into a PushMessage and
 * ignores keys it does not know. Text that is not a JSON object gives Corrupt, and a known key
 * with the wrong JSON type gives InvalidArgument; both carry a non-empty message. Messages
 * delivered before initialize are held. initialize stores the app id and replays the held
 * messages, in arrival order, to the handler picked by deliver's flag. Later messages go straight
 * to their handlers.
 */
#include "platform/local_push_inbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Key names map to fields: "id" to identifier, "launchURL" to launchUrl, "content_available" to
// contentAvailable. The unknown numeric "extra" key must not make parsing fail.
TEST(LocalPushInbox, ParsesTheMessageEntries) {
    auto full = LocalPushInbox::parse(
        R"({"type":"link","title":"https://example.com","id":"m-1",)"
        R"("launchURL":"https://example.com/launch","content_available":true,"extra":3})");
    ASSERT_TRUE(full) << full.error().describe();
    EXPECT_EQ(full->type, "link");
    EXPECT_EQ(full->title, "https://example.com");
    EXPECT_EQ(full->identifier, "m-1");
    EXPECT_EQ(full->launchUrl, "https://example.com/launch");
    EXPECT_TRUE(full->contentAvailable);

    auto bare = LocalPushInbox::parse(R"({"type":"message","title":"Hello \u00e9"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, "Hello \xc3\xa9");
    EXPECT_TRUE(bare->identifier.empty());
    EXPECT_TRUE(bare->launchUrl.empty());
    EXPECT_FALSE(bare->contentAvailable);
}

TEST(LocalPushInbox, RejectsTextThatIsNotAMessage) {
    // The truncated object, plain text, empty text, array and bare string are all Corrupt.
    // Well-formed objects with a number type, a null title or a string flag are InvalidArgument.
    const std::pair<const char*, ErrorCode> rows[] = {
        {R"({"type":"share")", ErrorCode::Corrupt},
        {"not json", ErrorCode::Corrupt},
        {"", ErrorCode::Corrupt},
        {R"(["share"])", ErrorCode::Corrupt},
        {R"("share")", ErrorCode::Corrupt},
        {R"({"type":5})", ErrorCode::InvalidArgument},
        {R"({"title":null})", ErrorCode::InvalidArgument},
        {R"({"type":"rate","content_available":"yes"})", ErrorCode::InvalidArgument},
    };
    for (const auto& [text, code] : rows) {
        auto parsed = LocalPushInbox::parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().code, code) << text;
        EXPECT_FALSE(parsed.error().message.empty());
    }
}

TEST(LocalPushInbox, HandsMessagesToTheHandlerOfTheirKindAndHoldsEarlyOnes) {
    LocalPushInbox inbox;
    std::vector<std::string> calls;
    PushMessage early;
    early.title = "early";
    PushMessage later;
    later.title = "later";
    // The flag picks the handler: true goes to the opened handler and false to the received one,
    // as the expected calls below show.
    inbox.deliver(early, true);
    inbox.deliver(later, false);
    EXPECT_TRUE(calls.empty());

    inbox.initialize(
        "app-id", [&](const PushMessage& m) { calls.push_back("received " + m.title); },
        [&](const PushMessage& m) { calls.push_back("opened " + m.title); });
    EXPECT_EQ(inbox.appId(), "app-id");
    // Held messages are replayed in the order they were delivered.
    EXPECT_EQ(calls, (std::vector<std::string>{"opened early", "received later"}));

    // After initialize, nothing is held. A size of 3 shows the earlier messages are not replayed
    // again.
    inbox.deliver(later, true);
    EXPECT_EQ(calls.back(), "opened later");
    EXPECT_EQ(calls.size(), 3u);

    bool answered = false;
    inbox.requestPermission([&](bool accepted) { answered = accepted; });
    EXPECT_TRUE(answered);
}

} // namespace
} // namespace qm
