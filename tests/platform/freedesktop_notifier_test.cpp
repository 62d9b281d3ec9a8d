/*
 * Tests FreedesktopNotifier against a recording notification service on a private dbus-daemon bus.
 * PrivateBus starts the daemon once for the process. The test first expects Unsupported while no
 * service owns the name. It then registers RecordingNotificationService on its own thread and
 * checks the single Notify call it records: app, summary, escaped body and sound hint.
 */
#include "platform/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace qm {

/// A stand-in for the desktop's notification service on a private bus: records each Notify call.
class RecordingNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, icon, summary, body;
        QVariantMap hints;
        int timeout = 0;
    };
    // Returns a copy taken under the lock, since Notify runs on the service's thread.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

public slots:
    // The unnamed arguments are not recorded; the returned id is the call count, so the first call
    // gets 1.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int timeout) {
        std::lock_guard lock(mutex_);
        calls_.push_back({app, icon, summary, body, hints, timeout});
        return static_cast<uint>(calls_.size());
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

namespace {

/// A private session bus for the test, made the process's session bus before Qt first connects to it.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // --print-address writes the bus address as the first line of output once the daemon is
        // ready.
        process_.start(daemon, {"--session", "--nofork", "--print-address"});
        // If no daemon is found or nothing is printed within 5 s, the address stays empty and the
        // test skips.
        if (!process_.waitForReadyRead(5000))
            return;
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateBus() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

PrivateBus& bus() {
    // A function-local static, so the daemon starts on first use and is stopped only at program
    // exit.
    static PrivateBus instance;
    return instance;
}

TEST(FreedesktopNotifier, ShowsThroughTheNotificationServiceOfTheSessionBus) {
    if (bus().address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    FreedesktopNotifier notifier;
    // No service owns the name yet, so showing fails as Unsupported.
    auto missing = notifier.show("Quillmark", "nobody listens");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::Unsupported);

    // The service answers on its own thread: the notifier's call blocks this one.
    QThread thread;
    thread.start();
    auto* service = new RecordingNotificationService;
    service->moveToThread(&thread);
    // A separate named connection, so the service owns the name apart from the notifier's own
    // connection.
    QDBusConnection connection = QDBusConnection::connectToBus(bus().address(), QStringLiteral("service"));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));

    auto shown = notifier.show("Quillmark", "Bravo! <b>100</b> & more");
    EXPECT_TRUE(shown) << (shown ? "" : shown.error().describe());
    const auto calls = service->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].app, "Quillmark");
    EXPECT_EQ(calls[0].summary, "Quillmark");
    // <, > and & are escaped as entities.
    EXPECT_EQ(calls[0].body, "Bravo! &lt;b&gt;100&lt;/b&gt; &amp; more")
        << "the body stays text on markup servers";
    EXPECT_EQ(calls[0].hints.value("sound-name").toString(), "message-new-instant");

    // Teardown releases the name and the connection, then stops the thread, and only after that
    // deletes the service that lived on it.
    connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    thread.quit();
    thread.wait();
    delete service;
}

} // namespace
} // namespace qm

#include "freedesktop_notifier_test.moc"
