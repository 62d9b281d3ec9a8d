#pragma once

#include "platform/error.h"
#include "platform/platform_services.h"

#include <string>
#include <vector>

namespace qm {

/// The push client in its local form: messages are handed in by the program itself (from
/// `quillmark-app --push '{"type":…,"title":…}'`); nothing is registered with or sent to any server.
/// Main thread only.
class LocalPushInbox : public PushClient {
public:
    /// Keeps the identifier and the handlers, then delivers the messages that arrived before.
    void initialize(const std::string& appId, Handler received, Handler opened) override;
    /// Answers true at once: the inbox shows its messages inside the program, which needs no permission.
    void requestPermission(std::function<void(bool)> answer) override;

    /// Hands `message` to the opened handler when `opened` (the user opened it), else to the received
    /// handler (it arrived while the program runs). Held until `initialize` when it comes earlier.
    void deliver(const PushMessage& message, bool opened);

    /// The application identifier given to `initialize` (empty before).
    const std::string& appId() const { return appId_; }

    /// Reads a message from JSON text: an object whose optional entries are "type", "title", "id" and
    /// "launchURL" (strings) and "content_available" (boolean). Errors: Corrupt when the text is not a JSON
    /// object; InvalidArgument when an entry has the wrong type.
    static Result<PushMessage> parse(const std::string& json);

private:
    struct Pending {
        PushMessage message;
        bool opened;
    };
    bool initialized_ = false;
    std::string appId_;
    Handler received_;
    Handler opened_;
    std::vector<Pending> pending_;
};

} // namespace qm
