// Screenshots of every built screen at 390 × 844 points, for the README and for looking at: the real
// screens in the real window, on a fresh settings store with a credit name, written as PNG files.
//
//     qm_shots OUTPUT_DIR [WIDTHxHEIGHT]     (QT_SCALE_FACTOR=2 for the high-DPI set)

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "core/splash_flow.h"
#include "editors/capture_by_vc.h"
#include "editors/devicename_vc.h"
#include "editors/editor_screens.h"
#include "editors/logo_crop_vc.h"
#include "editors/logo_vc.h"
#include "editors/prefix_panel.h"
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
#include "ui/media_picker.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/screen_registry.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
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

/// The device name editor in each of its name sources and with its prefix panels, the credit name editor
/// with the delete question, and the logo editor with a built-in and an imported logo and its crop step.
bool shootNameEditors(qm::AppWindow& window, qm::ManualMainQueue& queue, const QString& out,
                      const QString& photo) {
    bool ok = true;
    // The run's last message goes first.
    settle(queue, 2000);
    qm::SettingsStore& store = qm::SettingsStore::shared();
    store.setBool("getTblViewBool", true);
    store.setInt("setSelectedIndex", 17);
    auto* device = qobject_cast<qm::DevicenameVC*>(window.push("DevicenameVC", {}, false));
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("devicename-list")) && ok;
    device->nameField()->setFocus(Qt::MouseFocusReason);
    device->nameField()->setText(QStringLiteral("Fujifilm X-T5"));
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("devicename-typed")) && ok;
    device->chooseCamera();
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("devicename-camera")) && ok;
    device->prefixPanel()->openList();
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("devicename-prefixes")) && ok;
    device->prefixPanel()->openAdd();
    device->prefixPanel()->addField()->setText(QStringLiteral("Shot On"));
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("devicename-add-prefix")) && ok;
    device->prefixPanel()->closePanels();
    window.pop(false);

    auto* credit = qobject_cast<qm::CaptureByVC*>(window.push("CaptureByVC", {}, false));
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("capture-by")) && ok;
    credit->prefixPanel()->openList();
    credit->prefixPanel()->offerDelete(3);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("capture-by-delete")) && ok;
    window.alerts().press(1);
    credit->prefixPanel()->closePanels();
    window.pop(false);

    auto* logo = qobject_cast<qm::LogoVC*>(window.push("LogoVC", {}, false));
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("logo")) && ok;
    logo->picked({photo});
    settle(queue, 50);
    settle(queue, 800);
    ok = save(window, out, QStringLiteral("logo-crop")) && ok;
    if (auto* crop = qobject_cast<qm::LogoCropVC*>(window.stack().top()))
        crop->done();
    settle(queue, 400);
    ok = save(window, out, QStringLiteral("logo-custom")) && ok;
    logo->offerDelete(1);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("logo-delete")) && ok;
    window.alerts().press(1);
    logo->chooseBuiltIn(0);
    logo->saveAndClose();
    settle(queue, 400);
    return ok;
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

    ok = shootNameEditors(window, queue, out, QString::fromStdString(samples[0].string())) && ok;

    homeScreen->selectTab(qm::HomeVC::Camera);
    settle(queue, 100);
    store.setString("setShotByName", "Your Name");
    homeScreen->selectTab(qm::HomeVC::Gallery);
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("alert")) && ok;
    return ok ? 0 : 1;
}
