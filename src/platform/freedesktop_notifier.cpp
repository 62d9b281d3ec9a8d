/*
 * Sends one desktop notification by calling Notify on the freedesktop notification service over
 * the session bus. A missing bus or service is reported as Unsupported, and a refused call as Io.
 */
#include "platform/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace qm {

Result<void> FreedesktopNotifier::show(const std::string& title, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(ErrorCode::Unsupported, "no session bus for notifications");
    QDBusInterface service(QStringLiteral("org.freedesktop.Notifications"),
                           QStringLiteral("/org/freedesktop/Notifications"),
                           QStringLiteral("org.freedesktop.Notifications"), bus);
    if (!service.isValid())
        return fail(ErrorCode::Unsupported,
                    "no notification service: " + service.lastError().message().toStdString());
    // Servers that support markup read the body as markup, so the text is escaped to stay text.
    const QDBusReply<quint32> reply = service.call(
        QStringLiteral("Notify"), QStringLiteral("Quillmark"), quint32(0), QStringLiteral("quillmark"),
        QString::fromStdString(title), QString::fromStdString(body).toHtmlEscaped(), QStringList(),
        QVariantMap{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}, qint32(-1));
    if (!reply.isValid())
        return fail(ErrorCode::Io, "notification refused: " + reply.error().message().toStdString());
    return {};
}

} // namespace qm
