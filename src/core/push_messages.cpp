/*
 * Holds an opened push message in the settings store until the home screen acts on it.
 * handlePushOpened records the flag, type and title when the message is opened. performPushAction
 * later reads them back, dispatches on the type, then clears the flag and removes the pair, so
 * each message is acted on once.
 */
#include "core/push_messages.h"

#include "core/settings_store.h"
#include "platform/console.h"

#include <QUrl>

namespace qm {

PushMessages::PushMessages(SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {}

bool PushMessages::isWebAddress(const std::string& address) {
    // StrictMode makes malformed text invalid instead of repairing it. The host test rejects
    // addresses that parse but name no host, and the scheme test lets only http and https through
    // to the link action.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

void PushMessages::handlePushOpened(const PushMessage& message) {
    // The flag is set even when type or title is empty. The next performPushAction then finds the
    // fallback texts below, matches no action, returns None and clears the flag.
    store_.setBool("setnotificationBool", true);
    if (message.type.empty() || message.title.empty()) {
        // What an earlier message left must not be taken for this one's action.
        forgetMessage();
        return;
    }
    // The signal goes out before the type and title are written, so a directly connected slot that
    // reads them still sees the previous values.
    emit setBoolForNotification();
    store_.setString("getNotificationType", message.type);
    store_.setString("getNotificationTitle", message.title);
}

PushAction PushMessages::performPushAction(const PushActions& actions) {
    if (!store_.getBool("setnotificationBool"))
        return PushAction::None;
    const std::string type = store_.getString("getNotificationType").value_or("No Notification Type");
    const std::string title = store_.getString("getNotificationTitle").value_or("No Notification Title");
    PushAction action = PushAction::None;
    if (type == "share") {
        action = PushAction::Share;
        if (actions.share)
            actions.share();
    } else if (type == "rate") {
        action = PushAction::Rate;
        if (actions.rate)
            actions.rate();
    } else if (type == "message") {
        action = PushAction::Message;
        if (actions.message)
            actions.message(title);
    } else if (type == "link") {
        if (isWebAddress(title)) {
            action = PushAction::Link;
            if (actions.link)
                actions.link(title);
        } else {
            Console::print("Push link refused, not a web address: " + title);
        }
    }
    store_.setBool("setnotificationBool", false);
    // Acted on once: a later message without a type finds nothing to replay.
    forgetMessage();
    return action;
}

void PushMessages::forgetMessage() {
    (void)store_.remove("getNotificationType");
    (void)store_.remove("getNotificationTitle");
}

} // namespace qm
