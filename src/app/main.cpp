// quillmark-app: the window, the launch sequence and the launch screen.

#include "core/launch_sequence.h"
#include "core/push_messages.h"
#include "core/reminders.h"
#include "core/settings_store.h"
#include "core/splash_flow.h"
#include "editors/editor_screens.h"
#include "media/atomic_file.h"
#include "platform/app_config.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/desktop_background_tasks.h"
#include "platform/desktop_keyboard_manager.h"
#include "platform/freedesktop_notifier.h"
#include "platform/linux_permissions.h"
#include "platform/local_push_inbox.h"
#include "platform/local_telemetry.h"
#include "platform/main_queue.h"
#include "platform/network_monitor.h"
#include "platform/qt_camera_capture.h"
#include "platform/qt_main_queue.h"
#include "platform/scheduled_notifications.h"
#include "platform/screen_metrics.h"
#include "platform/single_instance.h"
#include "platform/termination_signal.h"
#include "platform/url_opener.h"
#include "screens/ads_vc.h"
#include "screens/app_screens.h"
#include "screens/home_open_queue.h"
#include "screens/home_vc.h"
#include "screens/settings_not_kept_alert.h"
#include "stamp/custom_logo_store.h"
#include "stamp/device_model_names.h"
#include "ui/accessibility.h"
#include "ui/app_window.h"
#include "ui/navigation_stack.h"
#include "ui/screen_registry.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// What the program was started with: a push message to deliver as opened, when given.
struct Arguments {
    std::optional<qm::PushMessage> openedPush;
    /// The push message's JSON text as given, for a running app to read again.
    QString pushText;
    /// Photos and videos to stamp once the home screen shows ("Open with").
    std::vector<std::filesystem::path> files;
};

/// Parses the command line; prints and exits for --help, --version and bad input.
Arguments parseArguments(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillmark: stamps a credit watermark onto photos and videos."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption push(
        QStringLiteral("push"),
        QStringLiteral(
            "Delivers a push message as if the user had opened it. JSON object with the string entries "
            "\"type\" and \"title\" (optional \"id\", \"launchURL\", \"content_available\")."),
        QStringLiteral("json"));
    parser.addOption(push);
    const QCommandLineOption pushFile(
        QStringLiteral("push-file"),
        QStringLiteral("Delivers the push message held in a file (the same JSON)."), QStringLiteral("file"));
    parser.addOption(pushFile);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Photos and videos to stamp into the album (at most 10)."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);
    Arguments arguments;
    for (const QString& file : parser.positionalArguments())
        arguments.files.emplace_back(QFileInfo(file).absoluteFilePath().toStdString());
    const auto refuse = [](const char* option, const std::string& why) {
        std::fprintf(stderr, "quillmark-app: %s: %s\n", option, why.c_str());
        std::exit(2);
    };
    std::optional<std::string> pushText;
    if (parser.isSet(push))
        pushText = parser.value(push).toStdString();
    if (parser.isSet(pushFile)) {
        QFile file(parser.value(pushFile));
        // A push message is a few hundred bytes; anything past 64 KiB is not one.
        if (!file.open(QIODevice::ReadOnly))
            refuse("--push-file", file.errorString().toStdString());
        const QByteArray bytes = file.read(64 * 1024 + 1);
        if (bytes.size() > 64 * 1024)
            refuse("--push-file", "larger than 64 KiB");
        pushText = bytes.toStdString();
    }
    if (pushText) {
        auto message = qm::LocalPushInbox::parse(*pushText);
        if (!message)
            refuse(parser.isSet(pushFile) ? "--push-file" : "--push", message.error().describe());
        arguments.openedPush = *message;
        arguments.pushText = QString::fromStdString(*pushText);
    }
    return arguments;
}

/// With QUILLMARK_STARTUP_REPORT set, prints the wall-clock time (milliseconds since the epoch) at which the
/// home screen's first frame is painted (its slide in begins), and quits: the start-up benchmark measures
/// against it.
void reportHomeShown(qm::AppWindow& window) {
    if (qEnvironmentVariableIsEmpty("QUILLMARK_STARTUP_REPORT"))
        return;
    QObject::connect(&window.stack(), &qm::NavigationStack::topChanged, &window, [&window](QWidget* top) {
        if (!top || window.stack().topIdentifier() != "HomeVC")
            return;
        QTimer::singleShot(0, &window, [&window] {
            window.repaint();
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::printf("home shown at %lld\n", static_cast<long long>(now.count()));
            std::fflush(stdout);
            QApplication::quit();
        });
    });
}

} // namespace

int main(int argc, char** argv) {
    // Playback through the FFmpeg libraries the engine already uses, not GStreamer's plug-in set.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setApplicationVersion(QString::fromStdString(qm::AppConfig::current().version));
    const Arguments arguments = parseArguments(app);
    // A second start hands its files or push message to the running app and ends here.
    qm::SingleInstance instance;
    {
        QStringList files;
        for (const auto& file : arguments.files)
            files.append(QString::fromStdString(file.string()));
        if (instance.claim(files, arguments.pushText) == qm::SingleInstance::Role::Forwarded)
            return 0;
    }
    // SIGTERM (logout, kill) closes the window as its close button does: a video run is stopped and its
    // temporary file removed. Caught from here on; acted on in the event loop, once the window exists.
    qm::TerminationSignal termination;
    // Until the window exists, SIGTERM ends the program, also from inside an error dialog's own loop.
    const auto beforeWindow =
        QObject::connect(&termination, &qm::TerminationSignal::received, [] { QCoreApplication::exit(1); });
    if (auto resources = qm::AppPaths::checkResources(); !resources) {
        const QString reason = QString::fromStdString(resources.error().describe());
        std::fprintf(stderr, "quillmark-app: %s\n", qPrintable(reason));
        QMessageBox::critical(nullptr, QStringLiteral("Quillmark"),
                              QStringLiteral("Quillmark cannot start: %1. Install it again.").arg(reason));
        return 1;
    }
    if (auto themed = qm::Theme::apply(); !themed)
        qm::Console::print(themed.error().describe());
    qm::installAccessibility();

    qm::QtMainQueue queue;
    qm::MainQueue::setShared(&queue);
    qm::SettingsStore& store = qm::SettingsStore::shared();
    const qm::ScreenMetrics metrics = qm::ScreenMetrics::current();
    // A video run ended by a crash or a kill leaves its temporary file in the album.
    qm::AtomicFile::removeAbandoned(qm::AppPaths::albumDir());

    qm::DesktopBackgroundTasks backgroundTasks;
    qm::LocalPushInbox pushInbox;
    qm::LocalTelemetry telemetry;
    qm::LaunchServices launch;
    launch.store = &store;
    launch.screen = metrics;
    launch.detectedDeviceName = [] { return qm::DeviceModelNames::detectedDeviceName(); };
    launch.startConnectivityMonitor = [] { (void)qm::NetworkMonitor::shared().startMonitoring(); };
    launch.backgroundTasks = &backgroundTasks;
    launch.keyboard = &qm::DesktopKeyboardManager::shared();
    launch.push = &pushInbox;
    launch.telemetry = &telemetry;
    launch.pushAppId = qm::AppConfig::current().pushAppId;
    // What the home screen acts on when it next appears: the opened message waits in the store.
    qm::PushMessages pushMessages(store);
    launch.pushOpened = [&pushMessages](const qm::PushMessage& message) {
        pushMessages.handlePushOpened(message);
    };
    launch.ensureAddTile = [&store] { qm::CustomLogoStore::ensureAddTile(store); };
    if (!qm::LaunchSequence(launch).run()) {
        QMessageBox::critical(
            nullptr, QStringLiteral("Quillmark"),
            QStringLiteral("Quillmark cannot read its settings, so it stops before it changes "
                           "anything. Close other Quillmark programs and start it again."));
        return 1;
    }
    if (arguments.openedPush)
        pushInbox.deliver(*arguments.openedPush, true);

    // Milestone notifications: shown by the desktop when due, or at this start when their time passed
    // while the app was closed.
    qm::FreedesktopNotifier notifier;
    qm::ScheduledNotifications notifications(qm::AppPaths::homeDir() / "notifications.json", notifier, queue);
    notifications.start();
    qm::Reminders reminders(store, notifications);

    const qm::LinuxPermissions permissions;
    qm::AppServices services;
    services.store = &store;
    services.queue = &queue;
    services.urls = &qm::UrlOpener::desktop();
    services.config = &qm::AppConfig::current();
    services.isConnected = [] { return qm::NetworkMonitor::shared().isconnected(); };
    services.permissions = &permissions;
    services.makeCamera = [] { return std::make_unique<qm::QtCameraCapture>(); };
    services.push = &pushMessages;
    services.checkMilestone = [&reminders] { reminders.checkMilestone(); };

    qm::ScreenRegistry registry;
    qm::AppWindow window(registry, queue);
    qm::registerAppScreens(registry, services, window);
    qm::registerEditorScreens(registry, services, window);
    window.resize(static_cast<int>(std::lround(metrics.width)),
                  static_cast<int>(std::lround(metrics.height)));
    reportHomeShown(window);
    // "Open with" and the files of later starts become library runs once the home screen is on screen.
    qm::HomeOpenQueue opens(window.stack(), window);
    opens.add(arguments.files);
    QObject::connect(&instance, &qm::SingleInstance::activated, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    QObject::connect(&instance, &qm::SingleInstance::filesOpened, &opens, [&opens](const QStringList& paths) {
        std::vector<std::filesystem::path> files;
        for (const QString& path : paths)
            files.emplace_back(QFileInfo(path).absoluteFilePath().toStdString());
        opens.add(files);
    });
    QObject::connect(&instance, &qm::SingleInstance::pushOpened, &window, [&pushInbox](const QString& json) {
        auto message = qm::LocalPushInbox::parse(json.toStdString());
        if (!message) {
            qm::Console::print("push message from a later start: " + message.error().describe());
            return;
        }
        pushInbox.deliver(*message, true);
    });
    QObject::disconnect(beforeWindow);
    QObject::connect(&termination, &qm::TerminationSignal::received, &window, [&window] {
        // A dialog's own loop would keep the closed window's program waiting for a click.
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != &window)
            dialog->close();
        window.close();
    });

    qm::SplashServices splash;
    splash.store = &store;
    splash.permissions = &permissions;
    splash.queue = &queue;
    splash.isConnected = [] { return qm::NetworkMonitor::shared().isconnected(); };
    splash.version = qm::AppConfig::current().version;
    splash.pushScreen = [&window](const std::string& identifier) { window.push(identifier); };
    auto* launchScreen = new qm::AdsVC(splash);
    window.stack().push(std::unique_ptr<QWidget>(launchScreen), "AdsVC", false);
    window.show();
    launchScreen->viewDidLoad();
    qm::warnIfSettingsNotKept(store, window, window, [] { QApplication::quit(); });

    QObject::connect(&app, &QGuiApplication::applicationStateChanged,
                     [previous = QGuiApplication::applicationState()](Qt::ApplicationState state) mutable {
                         if (previous == Qt::ApplicationActive && state != Qt::ApplicationActive)
                             qm::Console::print("applicationWillResignActive(_:)");
                         previous = state;
                     });
    return app.exec();
}
