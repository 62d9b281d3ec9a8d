#include "platform/single_instance.h"

#include "platform/app_paths.h"
#include "platform/console.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QUrl>

namespace qm {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
const QString kDesktopId = QStringLiteral("org.quillmark.app");

} // namespace

QString SingleInstance::serviceName() {
    if (qEnvironmentVariableIsEmpty("QUILLMARK_HOME"))
        return kDesktopId;
    // A bus name element may not start with a digit, hence the letter before the digest.
    const QString home = QDir(QString::fromStdString(AppPaths::homeDir().string())).absolutePath();
    const QByteArray digest = QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha256).toHex();
    return kDesktopId + QStringLiteral(".home_") + QString::fromLatin1(digest.left(16));
}

QString SingleInstance::objectPath() {
    return QLatin1Char('/') + serviceName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::Role SingleInstance::claim(const QStringList& files, const QString& pushJson) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Role::Alone;
    // The object is in place before the name is taken, so a request that arrives at once finds it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return Role::Alone;
    // Two tries: the app that held the name may quit between our claim and our call.
    QString why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto registered =
            bus.interface()->registerService(serviceName(), QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered)
            return Role::Primary;
        why = forward(files, pushJson);
        if (why.isEmpty())
            return Role::Forwarded;
    }
    bus.unregisterObject(objectPath());
    Console::print("the running Quillmark did not take the request (" + why.toStdString() +
                   "); this one runs on its own");
    return Role::Alone;
}

QString SingleInstance::forward(const QStringList& files, const QString& pushJson) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto call = [&](const QString& method, const QVariantList& arguments) -> QString {
        QDBusMessage message =
            QDBusMessage::createMethodCall(serviceName(), objectPath(), kInterface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, forwardTimeoutMs);
        // No answer in time still means the request is queued at the running app, which acts on it once
        // it gets to it: a second app on the same settings would be worse than a late window.
        if (reply.type() == QDBusMessage::ReplyMessage ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            return {};
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    };
    const QVariantMap platformData;
    if (!files.isEmpty()) {
        QStringList uris;
        for (const QString& file : files)
            uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
        if (QString why = call(QStringLiteral("Open"), {uris, platformData}); !why.isEmpty())
            return why;
    }
    if (!pushJson.isEmpty())
        return call(QStringLiteral("ActivateAction"),
                    {QStringLiteral("push"), QVariantList{pushJson}, platformData});
    if (files.isEmpty())
        return call(QStringLiteral("Activate"), {platformData});
    return {};
}

void SingleInstance::Activate(const QVariantMap&) {
    emit activated();
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap&) {
    QStringList paths;
    for (const QString& uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    emit activated();
    if (!paths.isEmpty())
        emit filesOpened(paths);
}

void SingleInstance::ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap&) {
    emit activated();
    if (name != QLatin1String("push") || parameter.size() != 1)
        return;
    QVariant value = parameter.front();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.typeId() == QMetaType::QString)
        emit pushOpened(value.toString());
}

} // namespace qm
