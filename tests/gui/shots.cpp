// Screenshots of every built screen at 390 × 844 points, for the README and for looking at: the real
// screens in the real window, on a fresh settings store with a credit name, written as PNG files.
//
//     qm_shots OUTPUT_DIR [WIDTHxHEIGHT]     (QT_SCALE_FACTOR=2 for the high-DPI set)

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "core/splash_flow.h"
#include "editors/editor_screens.h"
#include "platform/app_config.h"
#include "platform/app_paths.h"
#include "platform/manual_main_queue.h"
#include "platform/url_opener.h"
#include "screens/ads_vc.h"
#include "screens/app_screens.h"
#include "screens/home_settings_panel.h"
#include "screens/home_vc.h"
#include "support/fake_permissions.h"
#include "ui/accessibility.h"
#include "ui/alert_overlay.h"
#include "ui/app_window.h"
#include "ui/coach_mark_overlay.h"
#include "ui/media_picker.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/screen_registry.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

/// Lets real time pass with the event loop running (slides and repaints), then runs the main queue's due
/// tasks.
void settle(qm::ManualMainQueue& queue, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    queue.advance(ms);
    QApplication::processEvents();
}

bool save(QWidget& window, const QString& dir, const QString& name) {
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "qm_shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    qputenv("QUILLMARK_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_shots OUTPUT_DIR [WIDTHxHEIGHT]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    if (auto themed = qm::Theme::apply(); !themed) {
        std::fprintf(stderr, "qm_shots: %s\n", themed.error().describe().c_str());
        return 1;
    }
    qm::installAccessibility();

    qm::ManualMainQueue queue;
    qm::MainQueue::setShared(&queue);
    qm::SettingsStore& store = qm::SettingsStore::shared();
    qm::ensureFirstLaunchState(store, 390, "Pixel 8");
    store.setString("setShotByName", "Jane Doe");

    qm::AppServices services;
    services.store = &store;
    services.queue = &queue;
    services.urls = &qm::UrlOpener::desktop();
    services.config = &qm::AppConfig::current();
    services.isConnected = [] { return true; };
    qm::ScreenRegistry registry;
    qm::AppWindow window(registry, queue);
    qm::registerAppScreens(registry, services, window);
    qm::registerEditorScreens(registry, services, window);
    QSize size(390, 844);
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &size.rwidth(), &size.rheight()) != 2) {
        std::fprintf(stderr, "qm_shots: the size is WIDTHxHEIGHT\n");
        return 2;
    }
    window.resize(size);

    qm::test::FakePermissions permissions;
    qm::SplashServices splash;
    splash.store = &store;
    splash.permissions = &permissions;
    splash.queue = &queue;
    splash.isConnected = [] { return false; };
    splash.version = qm::AppConfig::current().version;
    splash.pushScreen = [&window](const std::string& identifier) { window.push(identifier); };
    auto* launch = new qm::AdsVC(splash);
    window.stack().push(std::unique_ptr<QWidget>(launch), "AdsVC", false);
    window.show();
    launch->viewDidLoad();
    settle(queue, 50);
    bool ok = save(window, out, QStringLiteral("launch"));

    settle(queue, 1000);
    settle(queue, 900);
    auto* homeScreen = qobject_cast<qm::HomeVC*>(window.stack().top());
    if (!homeScreen) {
        std::fprintf(stderr, "qm_shots: the home screen did not open\n");
        return 1;
    }
    ok = save(window, out, QStringLiteral("home-settings")) && ok;
    homeScreen->settingsPanel()->verticalScrollBar()->setValue(
        homeScreen->settingsPanel()->verticalScrollBar()->maximum());
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("home-settings-end")) && ok;
    homeScreen->selectTab(qm::HomeVC::More);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("home-more")) && ok;
    homeScreen->selectTab(qm::HomeVC::Setting);

    window.push("PreviewVC");
    settle(queue, 500);
    ok = save(window, out, QStringLiteral("preview")) && ok;
    window.pop(false);
    settle(queue, 50);

    // The position editor's three tabs with the date stamp on (the position tab first with its one-time
    // hint), then the stamp style list in its four modes.
    store.setBool("getDateTimeStamp", true);
    const char* positionTabs[] = {"position-size", "position-transparency", "position"};
    for (int tab : {2, 2, 0, 1}) {
        const bool hint = tab == 2 && !store.getBool("setShowOnboarding");
        window.push("PositionVC",
                    {{QStringLiteral("navigationBool"), true}, {QStringLiteral("selectedTab"), tab}});
        settle(queue, 500);
        ok = save(window, out, QString::fromUtf8(positionTabs[tab]) + (hint ? "-hint" : "")) && ok;
        if (auto* coach = window.findChild<qm::CoachMarkOverlay*>())
            coach->dismiss();
        window.stack().goBack();
        settle(queue, 400);
    }
    store.setBool("getDateTimeStamp", false);
    for (const char* mode : {"Font Style", "Logo Position", "Date Format", "Font Format"}) {
        window.push("StampSizeVC", {{QStringLiteral("strnavigation"), QString::fromUtf8(mode)}});
        settle(queue, 500);
        ok = save(window, out,
                  QStringLiteral("style-") + QString::fromUtf8(mode).toLower().replace(' ', '-')) &&
             ok;
        window.stack().goBack();
        settle(queue, 400);
    }

    // The picker over a library holding the sample photos, two of them picked.
    const auto library = qm::AppPaths::libraryDir();
    std::filesystem::create_directories(library);
    std::vector<std::filesystem::path> samples;
    for (const char* name : {"harbour.jpg", "sunset.jpg", "forest-portrait.jpg", "preview.jpg"}) {
        const auto target = library / name;
        std::filesystem::copy_file(qm::AppPaths::resourcesDir() / "samples" / name, target,
                                   std::filesystem::copy_options::overwrite_existing);
        samples.push_back(target);
    }
    homeScreen->selectTab(qm::HomeVC::Gallery);
    settle(queue, 600);
    if (auto* picker = qobject_cast<qm::MediaPicker*>(window.stack().top())) {
        picker->toggle(QString::fromStdString(samples[1].string()));
        picker->toggle(QString::fromStdString(samples[0].string()));
        settle(queue, 50);
        ok = save(window, out, QStringLiteral("picker")) && ok;
        picker->goBack();
        settle(queue, 400);
    }

    // A run: the photo being stamped in the preview with its progress, then the viewer. The first photo
    // is large, so the shot catches the second one while it is stamped.
    const auto large = library / "large-harbour.jpg";
    QImage(QString::fromStdString(samples[0].string()))
        .scaled(7200, 4800)
        .save(QString::fromStdString(large.string()), "JPEG", 90);
    homeScreen->openFiles({samples[1], large, samples[2]});
    for (int i = 0; i < 400 && window.messageBar().currentText().isEmpty(); ++i)
        settle(queue, 10);
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("home-run")) && ok;
    for (int i = 0; i < 600 && homeScreen->stampInProcess(); ++i)
        settle(queue, 50);
    settle(queue, 600);
    ok = save(window, out, QStringLiteral("viewer")) && ok;
    window.stack().goBack();
    settle(queue, 400);

    // A single video: stamped, then played.
    const auto clip = library / "clip.mp4";
    QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                 "testsrc2=duration=2:size=640x360:rate=25", "-pix_fmt",
                                                 "yuv420p", QString::fromStdString(clip.string())});
    homeScreen->openFiles({clip});
    for (int i = 0; i < 600 && homeScreen->stampInProcess(); ++i)
        settle(queue, 50);
    settle(queue, 1500);
    ok = save(window, out, QStringLiteral("player")) && ok;
    window.stack().goBack();
    settle(queue, 400);
    while (window.alerts().isShowing())
        window.alerts().press(1);

    homeScreen->selectTab(qm::HomeVC::Camera);
    settle(queue, 100);
    store.setString("setShotByName", "Your Name");
    homeScreen->selectTab(qm::HomeVC::Gallery);
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("alert")) && ok;
    return ok ? 0 : 1;
}
