// Screenshots of every built screen in a window of 390 × 844 points (or the size given), for the README
// and for looking at: the real screens in the real window, on a fresh settings store with a credit name,
// written as PNG files.
//
//     qm_shots OUTPUT_DIR [WIDTHxHEIGHT]     (QT_SCALE_FACTOR=2 for the high-DPI set)

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "core/splash_flow.h"
#include "editors/capture_by_vc.h"
#include "editors/colour_palette.h"
#include "editors/colour_vc.h"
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
#include "screens/app_permission_view_controller.h"
#include "screens/app_screens.h"
#include "screens/home_settings_panel.h"
#include "screens/home_vc.h"
#include "screens/more_apps_vc.h"
#include "screens/privacy_policy_view_controller.h"
#include "screens/sendan_error_view_controller.h"
#include "screens/settings_not_kept_alert.h"
#include "stamp/color_values.h"
#include "support/fake_camera.h"
#include "support/fake_permissions.h"
#include "support/local_http_server.h"
#include "ui/accessibility.h"
#include "ui/alert_overlay.h"
#include "ui/app_window.h"
#include "ui/camera_view.h"
#include "ui/coach_mark_overlay.h"
#include "ui/media_picker.h"
#include "ui/message_bar.h"
#include "ui/navigation_stack.h"
#include "ui/progress_overlay.h"
#include "ui/screen_registry.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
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
    // Busy-loops processEvents, up to 20 ms a pass, until ms of real time has passed, so slide
    // animations and repaints really run. It then advances the manual queue by the same ms, so its
    // timers fire as if that time had passed, and processes events once more so the work they
    // posted gets painted.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    queue.advance(ms);
    QApplication::processEvents();
}

// Writes a grab of the widget to dir/name.png and prints the path. On failure it reports to stderr
// and returns false. Callers write ok = save(...) && ok, so save still runs after an earlier
// failure while the failure is remembered.
bool save(QWidget& window, const QString& dir, const QString& name) {
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "qm_shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

/// Opens nothing: the screenshots never start a browser or a mail program.
class NoUrlOpener : public qm::UrlOpener {
public:
    // Any valid URL counts as openable, so screens show their link controls, and open reports
    // success without doing anything.
    bool canOpen(const QUrl& url) const override { return url.isValid(); }
    bool open(const QUrl&) override { return true; }
};

/// A rounded app icon in `colour` with a letter, as PNG bytes.
QByteArray appIcon(const QColor& colour, QChar letter) {
    // A 120 by 120 image filled with the colour, with the letter drawn centred in bold white 64
    // px. It is then encoded as PNG through a QBuffer into the returned byte array.
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString(letter));
    // The painter is ended before the image is saved, so the drawing is finished.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The auxiliary screens in each of their modes, made with services that open nothing and a local server
/// for the other-apps list.
bool shootAuxiliaryScreens(qm::AppWindow& window, qm::ManualMainQueue& queue, qm::AppServices services,
                           const QString& out) {
    // Every permission starts undetermined and every answer grants, so the permission screen first
    // shows its requests and the switches then turn them on.
    NoUrlOpener urls;
    qm::test::FakePermissions permissions;
    permissions.cameraState = qm::CaptureAuthorization::NotDetermined;
    permissions.microphoneState = qm::RecordPermission::Undetermined;
    permissions.photoState = qm::PhotoAuthorization::NotDetermined;
    permissions.cameraAnswer = qm::CaptureAuthorization::Authorized;
    permissions.microphoneAnswer = qm::RecordPermission::Granted;
    permissions.photoAnswer = qm::PhotoAuthorization::Authorized;
    qm::test::LocalHttpServer server;
    // services arrives by value and config is a local copy, so swapping urls, permissions and
    // config here leaves the caller's services and the current config unchanged. These locals must
    // outlive each screen made from them, and they do, because every shot is popped before the
    // function returns.
    qm::AppConfig config = *services.config;
    config.supportAddress = "support@quillmark.org";
    config.remoteConfigAddress = server.url(QStringLiteral("/config.json")).toStdString();
    services.urls = &urls;
    services.permissions = &permissions;
    services.config = &config;
    // offline differs from services only in reporting no connection, which gives the offline
    // variants of More Apps and Privacy.
    qm::AppServices offline = services;
    offline.isConnected = [] { return false; };
    bool ok = true;
    // Presents a screen, lets it settle, optionally acts on it and settles again, saves, pops it
    // and settles again, so the next screen starts from the same stack.
    const auto shoot = [&](std::unique_ptr<QWidget> screen, const char* identifier, const QString& name,
                           const std::function<void(QWidget*)>& act = {}) {
        QWidget* shown = window.present(std::move(screen), identifier, false);
        settle(queue, 100);
        if (act) {
            act(shown);
            settle(queue, 100);
        }
        ok = save(window, out, name) && ok;
        window.pop(false);
        settle(queue, 50);
    };

    // As on a first start that found the accesses missing.
    for (const char* key :
         {"setCameraPermissionBool", "setMicrophonePermissionBool", "setPhotolibraryPermissionBool"})
        services.store->setBool(key, false);
    shoot(std::make_unique<qm::AppPermissionViewController>(services, window), "AppPermissionViewController",
          QStringLiteral("permissions"));
    shoot(std::make_unique<qm::AppPermissionViewController>(services, window), "AppPermissionViewController",
          QStringLiteral("permissions-granted"), [](QWidget* screen) {
              auto* permission = static_cast<qm::AppPermissionViewController*>(screen);
              // actionSwitch is called on each of the three rows, so the second permission shot
              // shows them acted on.
              for (int row = 0; row < 3; ++row)
                  permission->actionSwitch(row);
          });
    // The three touch keys are removed after the permission shots, so they do not carry over to
    // later screens.
    for (const char* key : {"setCameraPermissiontouchBool", "setMicrophonePermissiontouchBool",
                            "setPhotolibraryPermissiontouchBool"})
        services.store->remove(key);

    shoot(std::make_unique<qm::SendanErrorViewController>(services, window), "sendanErrorViewController",
          QStringLiteral("feedback"));
    shoot(std::make_unique<qm::SendanErrorViewController>(services, window), "sendanErrorViewController",
          QStringLiteral("feedback-typed"), [](QWidget* screen) {
              auto* feedback = static_cast<qm::SendanErrorViewController*>(screen);
              // Focus is given before the text is set, so the shot shows the text view focused and
              // typed into.
              feedback->textView()->setFocus();
              QApplication::processEvents();
              feedback->textView()->setPlainText(
                  QStringLiteral("The date stamp is cut off on tall portrait photos when the size is 80 %."));
          });

    // Only two icons are served. The third app's /missing.png is never served, so its row is
    // captured with no icon loaded.
    server.serve(QStringLiteral("/framer.png"),
                 {200, appIcon(QColor(0x08, 0x1C, 0xFF), QLatin1Char('F')), "image/png"});
    server.serve(QStringLiteral("/tally.png"),
                 {200, appIcon(QColor(0x1E, 0x9E, 0x5A), QLatin1Char('T')), "image/png"});
    const QString apps =
        QStringLiteral(R"({"otherapps":[
        {"app_name":"Framer","app_subname":"Borders and frames for your photos","app_icon_url":"%1","app_url":"https://example.org/framer"},
        {"app_name":"Tally","app_subname":"Count anything with one tap","app_icon_url":"%2","app_url":"https://example.org/tally"},
        {"app_name":"Nightly","app_subname":"Its icon is still loading","app_icon_url":"%3","app_url":"https://example.org/nightly"}]})")
            .arg(server.url(QStringLiteral("/framer.png")), server.url(QStringLiteral("/tally.png")),
                 server.url(QStringLiteral("/missing.png")));
    // The config document carries the app list as a JSON string under other_apps_1, not as a
    // nested object.
    server.serve(QStringLiteral("/config.json"),
                 {200, QJsonDocument(QJsonObject{{QStringLiteral("other_apps_1"), apps}}).toJson()});
    shoot(std::make_unique<qm::MoreAppsVC>(services, window), "MoreAppsVC", QStringLiteral("more-apps"),
          [&](QWidget*) { qm::test::waitUntil([&] { return server.requests().size() >= 4; }, 3000); });
    shoot(std::make_unique<qm::MoreAppsVC>(offline, window), "MoreAppsVC",
          QStringLiteral("more-apps-offline"));
    // The config is served again with an empty list for the empty-state shot, which waits for the
    // progress overlay to hide.
    server.serve(QStringLiteral("/config.json"),
                 {200, QJsonDocument(QJsonObject{{QStringLiteral("other_apps_1"),
                                                  QStringLiteral(R"({"otherapps":[]})")}})
                           .toJson()});
    shoot(std::make_unique<qm::MoreAppsVC>(services, window), "MoreAppsVC", QStringLiteral("more-apps-empty"),
          [&](QWidget*) { qm::test::waitUntil([&] { return !window.progress().isVisible(); }, 3000); });

    // An empty temporary folder as the library gives the picker's empty state.
    const QTemporaryDir emptyLibrary;
    shoot(std::make_unique<qm::MediaPicker>(
              emptyLibrary.path(), 10, [](const QStringList&) {}, window),
          "MultiPicker", QStringLiteral("picker-empty"));

    // Settings that cannot be kept, said at start.
    const QTemporaryDir blocked;
    // A plain file named quillmark occupies the spot where the store needs a folder, so
    // quillmark/settings.sqlite3 cannot be created. openOrKeepNothing then returns a store that
    // keeps nothing, and warnIfSettingsNotKept shows its alert.
    QFile(blocked.filePath(QStringLiteral("quillmark"))).open(QIODevice::WriteOnly);
    const auto unkept = qm::SettingsStore::openOrKeepNothing(
        QDir(blocked.path()).filePath(QStringLiteral("quillmark/settings.sqlite3")).toStdString());
    qm::warnIfSettingsNotKept(*unkept, window, window, [] {});
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("alert-settings-not-kept")) && ok;
    // press(1) dismisses the alert, and the window title is set again afterwards.
    window.alerts().press(1);
    window.setWindowTitle(QStringLiteral("Quillmark"));
    settle(queue, 50);

    shoot(std::make_unique<qm::PrivacyPolicyViewController>(services, window), "privacyPolicyViewController",
          QStringLiteral("privacy"));
    shoot(std::make_unique<qm::PrivacyPolicyViewController>(offline, window), "privacyPolicyViewController",
          QStringLiteral("privacy-offline"));

    return ok;
}

/// The device name editor in each of its name sources and with its prefix panels, the credit name editor
/// with the delete question, and the logo editor with a built-in and an imported logo and its crop step.
bool shootNameEditors(qm::AppWindow& window, qm::ManualMainQueue& queue, const QString& out,
                      const QString& photo) {
    bool ok = true;
    // The run's last message goes first.
    settle(queue, 2000);
    qm::SettingsStore& store = qm::SettingsStore::shared();
    // Both keys are stored before the push, so the editor opens in its list view with that entry
    // selected.
    store.setBool("getTblViewBool", true);
    store.setInt("setSelectedIndex", 17);
    auto* device = qobject_cast<qm::DevicenameVC*>(window.push("DevicenameVC", {}, false));
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("devicename-list")) && ok;
    // Mouse focus and beginTyping come before setText, so the shot shows the typing state with the
    // text filled in.
    device->nameField()->setFocus(Qt::MouseFocusReason);
    device->beginTyping();
    device->nameField()->setText(QStringLiteral("Fujifilm X-T5"));
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("devicename-typed")) && ok;
    // The editor is then switched to its camera source, and its prefix list and add panel are
    // opened one after the other, each shot in turn.
    device->setFromCamera(true);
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
    // offerDelete(3) raises the delete question on the prefix list. The alert is shot and then
    // answered with press(1).
    credit->prefixPanel()->offerDelete(3);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("capture-by-delete")) && ok;
    window.alerts().press(1);
    credit->prefixPanel()->closePanels();
    window.pop(false);

    auto* logo = qobject_cast<qm::LogoVC*>(window.push("LogoVC", {}, false));
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("logo")) && ok;
    // Handing in a photo starts the crop step. The two settles let the crop screen slide in before
    // its shot.
    logo->picked({photo});
    settle(queue, 50);
    settle(queue, 800);
    ok = save(window, out, QStringLiteral("logo-crop")) && ok;
    // done is called only when the crop screen is on top, and it returns to the logo editor with
    // the imported logo.
    if (auto* crop = qobject_cast<qm::LogoCropVC*>(window.stack().top()))
        crop->done();
    settle(queue, 400);
    ok = save(window, out, QStringLiteral("logo-custom")) && ok;
    logo->offerDelete(1);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("logo-delete")) && ok;
    window.alerts().press(1);
    logo->chooseBuiltIn(0);
    // A built-in logo is chosen before saving and closing.
    logo->saveAndClose();
    settle(queue, 400);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Both variables are set before QApplication is made. The settings home is a temporary folder,
    // so every run starts from a fresh store.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    qputenv("QUILLMARK_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    // Exits with 2 for bad arguments and with 1 when a setup step fails.
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_shots OUTPUT_DIR [WIDTHxHEIGHT]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Theme::apply returns either success or an error whose description is printed before exit.
    if (auto themed = qm::Theme::apply(); !themed) {
        std::fprintf(stderr, "qm_shots: %s\n", themed.error().describe().c_str());
        return 1;
    }
    qm::installAccessibility();

    // Made the shared main queue, so every delayed task on any screen runs only when settle
    // advances it.
    qm::ManualMainQueue queue;
    qm::MainQueue::setShared(&queue);
    qm::SettingsStore& store = qm::SettingsStore::shared();
    // First-launch defaults are written to the fresh store, then a credit name is stored so the
    // stamp lines have text.
    qm::ensureFirstLaunchState(store, 390, "Pixel 8");
    store.setString("setShotByName", "Jane Doe");

    qm::AppServices services;
    services.store = &store;
    services.queue = &queue;
    services.urls = &qm::UrlOpener::desktop();
    services.config = &qm::AppConfig::current();
    services.isConnected = [] { return true; };
    // Every camera made from the services shares one script, so each one shows the same sample
    // picture.
    auto cameraScript = std::make_shared<qm::test::FakeCameraScript>();
    cameraScript->picture =
        QImage(QString::fromStdString((qm::AppPaths::resourcesDir() / "samples" / "sunset.jpg").string()));
    services.makeCamera = [cameraScript] { return std::make_unique<qm::test::FakeCamera>(cameraScript); };
    qm::ScreenRegistry registry;
    qm::AppWindow window(registry, queue);
    qm::registerAppScreens(registry, services, window);
    qm::registerEditorScreens(registry, services, window);
    // The default is 390 by 844. A given size must yield both numbers, for example "1024x768", or
    // the run exits with 2.
    QSize size(390, 844);
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &size.rwidth(), &size.rheight()) != 2) {
        std::fprintf(stderr, "qm_shots: the size is WIDTHxHEIGHT\n");
        return 2;
    }
    window.resize(size);

    qm::test::FakePermissions permissions;
    // The splash reports no connection, and each screen it asks for is pushed on the window.
    qm::SplashServices splash;
    splash.store = &store;
    splash.permissions = &permissions;
    splash.queue = &queue;
    splash.isConnected = [] { return false; };
    splash.version = qm::AppConfig::current().version;
    splash.pushScreen = [&window](const std::string& identifier) { window.push(identifier); };
    // The launch screen is pushed directly onto the stack, and viewDidLoad runs after show so the
    // first shot sees it on screen.
    auto* launch = new qm::AdsVC(splash);
    window.stack().push(std::unique_ptr<QWidget>(launch), "AdsVC", false);
    window.show();
    launch->viewDidLoad();
    settle(queue, 50);
    bool ok = save(window, out, QStringLiteral("launch"));

    // 1900 ms of settling in two steps lets the launch hand over. If the top screen is then not
    // home, the run exits with 1.
    settle(queue, 1000);
    settle(queue, 900);
    auto* homeScreen = qobject_cast<qm::HomeVC*>(window.stack().top());
    if (!homeScreen) {
        std::fprintf(stderr, "qm_shots: the home screen did not open\n");
        return 1;
    }
    ok = save(window, out, QStringLiteral("home-settings")) && ok;
    // The settings panel is scrolled to its end for the second home shot.
    homeScreen->settingsPanel()->verticalScrollBar()->setValue(
        homeScreen->settingsPanel()->verticalScrollBar()->maximum());
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("home-settings-end")) && ok;
    homeScreen->selectTab(qm::HomeVC::More);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("home-more")) && ok;
    homeScreen->selectTab(qm::HomeVC::Setting);

    // The update alert, then the rating prompt that waited behind it.
    store.setInt("setReviewCounter", 3);
    homeScreen->showAppUpdateAlert(QStringLiteral("2.0"));
    homeScreen->showRatingPromptIfDue();
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("alert-update")) && ok;
    window.alerts().press(1);
    settle(queue, 50);
    ok = save(window, out, QStringLiteral("alert-rating")) && ok;
    window.alerts().press(1);
    settle(queue, 50);

    ok = shootAuxiliaryScreens(window, queue, services, out) && ok;

    window.push("PreviewVC");
    settle(queue, 500);
    ok = save(window, out, QStringLiteral("preview")) && ok;
    window.pop(false);
    settle(queue, 50);

    // The colour editor for each target (the stamp's background switched off, the date's on with a colour),
    // its colour dialog, and the date and time stamp settings with the date stamp off and on.
    store.storeColor(qm::ColorValues::colorFromHex("3f51b5"), "setBGDTColor");
    store.setInt("setcolorBGDTint", 8);
    store.setBool("getBGDTColorMode", true);
    struct ColourShot {
        const char* name;
        const char* title;
        bool isDate;
    };
    // Five colour targets. Only the date background one picks the palette's picker index, opens
    // the colour dialog, saves the dialog itself and then rejects it.
    for (const ColourShot& shot :
         {ColourShot{"colour-font", "Font Color", false}, ColourShot{"colour-logo", "Logo Color", false},
          ColourShot{"colour-background-off", "Background Color", false},
          ColourShot{"colour-date", "Date Color", false},
          ColourShot{"colour-date-background", "Background Color", true}}) {
        window.push("ColourVC", {{QStringLiteral("strNavigation"), QString::fromUtf8(shot.title)},
                                 {QStringLiteral("is_date"), shot.isDate}});
        settle(queue, 500);
        ok = save(window, out, QString::fromUtf8(shot.name)) && ok;
        if (shot.isDate) {
            auto* colour = qobject_cast<qm::ColourVC*>(window.stack().top());
            colour->pickPalette(qm::ColourPalette::pickerIndex);
            settle(queue, 300);
            if (QColorDialog* dialog = colour->colourPicker()) {
                ok = save(*dialog, out, QStringLiteral("colour-picker")) && ok;
                dialog->reject();
            }
        }
        window.pop(false);
        settle(queue, 50);
    }
    // The hub is shot with the stamp off and on, and the stamp is switched off again afterwards.
    for (bool on : {false, true}) {
        store.setBool("getDateTimeStamp", on);
        window.push("stampingSettingVC");
        settle(queue, 500);
        ok = save(window, out, on ? QStringLiteral("date-stamp-on") : QStringLiteral("date-stamp-off")) && ok;
        window.pop(false);
        settle(queue, 50);
    }
    store.setBool("getDateTimeStamp", false);

    // The position editor's three tabs with the date stamp on (the position tab first with its one-time
    // hint), then the stamp style list in its four modes.
    store.setBool("getDateTimeStamp", true);
    const char* positionTabs[] = {"position-size", "position-transparency", "position"};
    // tab indexes positionTabs: 0 for size, 1 for transparency, 2 for position. hint is worked out
    // from setShowOnboarding before each push, and a hinted visit adds "-hint" to the file name.
    // Tab 2 is visited twice, and any coach mark is dismissed before going back.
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
    // The file name comes from the mode, so "Font Format" is saved as style-font-format.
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
    // The four samples are copied into the library, overwriting earlier copies, and their paths
    // are kept.
    std::filesystem::create_directories(library);
    std::vector<std::filesystem::path> samples;
    for (const char* name : {"harbour.jpg", "sunset.jpg", "forest-portrait.jpg", "preview.jpg"}) {
        const auto target = library / name;
        std::filesystem::copy_file(qm::AppPaths::resourcesDir() / "samples" / name, target,
                                   std::filesystem::copy_options::overwrite_existing);
        samples.push_back(target);
    }
    // The gallery tab opens the picker, and two samples are toggled before the shot.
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
    // A 7200 by 4800 JPEG at quality 90 is made from the first sample and written into the
    // library.
    QImage(QString::fromStdString(samples[0].string()))
        .scaled(7200, 4800)
        .save(QString::fromStdString(large.string()), "JPEG", 90);
    homeScreen->openFiles({samples[1], large, samples[2]});
    // Polls for up to 400 settles of 10 ms until the message bar shows text, then shoots the run.
    for (int i = 0; i < 400 && window.messageBar().currentText().isEmpty(); ++i)
        settle(queue, 10);
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("home-run")) && ok;
    // Waits up to 600 settles of 50 ms while stamping is still going on.
    for (int i = 0; i < 600 && homeScreen->stampInProcess(); ++i)
        settle(queue, 50);
    settle(queue, 600);
    ok = save(window, out, QStringLiteral("viewer")) && ok;
    window.stack().goBack();
    settle(queue, 400);

    // A single video: stamped, then played.
    const auto clip = library / "clip.mp4";
    // ffmpeg writes a 2 second test pattern clip at 640 by 360 and 25 frames per second, and
    // execute blocks until it finishes.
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
    // Any alerts left over are dismissed one press at a time.
    while (window.alerts().isShowing())
        window.alerts().press(1);

    // The camera: the live picture (a sample photo stands in for a camera), then a photo under review.
    settle(queue, 1600);

    ok = shootNameEditors(window, queue, out, QString::fromStdString(samples[0].string())) && ok;

    homeScreen->selectTab(qm::HomeVC::Camera);
    // The home screen's camera delay is let pass before a further 600 ms of settling.
    settle(queue, qm::HomeVC::cameraDelayMs);
    settle(queue, 600);
    ok = save(window, out, QStringLiteral("camera")) && ok;
    if (auto* camera = qobject_cast<qm::CameraView*>(window.stack().top())) {
        // The shutter switches the camera view to reviewing the photo it took, and goBack leaves
        // the camera.
        camera->shutter();
        settle(queue, 100);
        ok = save(window, out, QStringLiteral("camera-review")) && ok;
        camera->goBack();
        settle(queue, 100);
    }
    // The credit name is changed and the gallery tab selected again before the final "alert" shot.
    store.setString("setShotByName", "Your Name");
    homeScreen->selectTab(qm::HomeVC::Gallery);
    settle(queue, 100);
    ok = save(window, out, QStringLiteral("alert")) && ok;
    // Exits with 0 only if every save succeeded.
    return ok ? 0 : 1;
}
