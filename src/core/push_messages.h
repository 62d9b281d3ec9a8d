#pragma once

#include "platform/platform_services.h"

#include <QObject>

#include <functional>
#include <string>

namespace qm {

class SettingsStore;

/// What an opened push message asks the home screen to do.
enum class PushAction { None, Share, Rate, Message, Link };

/// How the home screen carries out each action.
struct PushActions {
    std::function<void()> share;                     ///< the share sheet
    std::function<void()> rate;                      ///< the rating request
    std::function<void(const std::string&)> message; ///< an alert "Quillmark" with this text and "OK"
    std::function<void(const std::string&)> link;    ///< opens this http(s) address
};

/// Opened push messages: the message's type and title wait in the settings store ("setnotificationBool",
/// "getNotificationType", "getNotificationTitle") until the home screen next appears and acts on them.
/// Main thread.
class PushMessages : public QObject {
    Q_OBJECT
public:
    /// `store` must outlive the object.
    explicit PushMessages(SettingsStore& store, QObject* parent = nullptr);

    /// The push client's opened handler: sets "setnotificationBool"; when the message has both a type and a
    /// title (a missing entry arrives empty), emits setBoolForNotification and then stores the two;
    /// otherwise removes what an earlier message stored.
    void handlePushOpened(const PushMessage& message);

    /// Run each time the home screen is about to appear: when "setnotificationBool" is set, carries out the
    /// stored type ("share", "rate", "message", "link"; anything else does nothing), clears the flag and
    /// removes the stored type and title.
    /// A "link" whose title is not an http or https address with a host is refused with a console line.
    /// Returns the action carried out.
    PushAction performPushAction(const PushActions& actions);

    /// Whether `address` is a well-formed http or https URL with a host.
    static bool isWebAddress(const std::string& address);

signals:
    /// A message was opened (the in-app notification "setBoolForNotification").
    void setBoolForNotification();

private:
    /// Removes the stored type and title.
    void forgetMessage();

    SettingsStore& store_;
};

} // namespace qm
