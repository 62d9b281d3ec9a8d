/*
 * The home screen: a navigation bar, the settings panel, the more panel and a four-entry bottom
 * tab bar stacked in one vertical layout, plus a HomeRunFlow that stamps chosen items into the
 * preview area. Panel rows and tab entries arrive as signals and are routed either to a pushed
 * screen, named by a string identifier and a map of modes, or to an alert or short message through
 * the presenter. The Camera and Gallery tabs first pass the run guards and the photo library
 * permission. Both end in startRun, and the run flow's runFinished leads to showRunResults, whose
 * viewer or player may then raise the rating prompt. Every deferred callback holds a QPointer and
 * does nothing once the screen is gone.
 */
#include "screens/home_vc.h"

#include "core/check_update.h"
#include "core/push_messages.h"
#include "core/settings_store.h"
#include "media/video_probe.h"
#include "pipeline/custom_photo_album.h"
#include "pipeline/home_panel_texts.h"
#include "pipeline/rating_prompt.h"
#include "pipeline/run_guards.h"
#include "platform/app_config.h"
#include "platform/app_paths.h"
#include "platform/camera_capture.h"
#include "platform/console.h"
#include "platform/main_queue.h"
#include "platform/permissions.h"
#include "platform/screen_metrics.h"
#include "platform/url_opener.h"
#include "screens/home_more_panel.h"
#include "screens/home_run_flow.h"
#include "screens/home_settings_panel.h"
#include "screens/photo_loading.h"
#include "screens/stamp_preview_area.h"
#include "stamp/screen_scaling.h"
#include "ui/bottom_tab_bar.h"
#include "ui/camera_view.h"
#include "ui/image_viewer.h"
#include "ui/media_picker.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/table_row.h"
#include "ui/video_player.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace qm {

namespace {

// Texts for the presenter's short messages: the busy refusal, the offline refusal, and the refusal
// of the logo colour row while the store's `getCollviewBool` is set.
const QString kBusy = QStringLiteral("Please wait stamping is in process");
const QString kOffline = QStringLiteral("Internet connection is not available");
const QString kCustomLogoColor = QStringLiteral("Stamp logo color is not applied on custom logo.");
// Builds the QString from the view's pointer and explicit size, so a view that is not
// null-terminated is still read correctly as UTF-8.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Joined with a space and the configured share link in shareApp, then placed on the clipboard and
// in the mail body.
const QString kShareMessage = QStringLiteral(
    "Yes!! Quillmark Watermark Stamp is now Available for iPhone users too with this App. Try it Now:-");

// Each entry holds a title and two icon names. An entry's position in this list is the index that
// the tab bar reports in currentChanged and that selectTab receives.
std::vector<BottomTabBar::Entry> tabEntries() {
    return {{QStringLiteral("Camera"), QStringLiteral("ic_camera_"), QStringLiteral("ic_camera_1")},
            {QStringLiteral("Gallery"), QStringLiteral("ic_gallery_"), QStringLiteral("ic_gallery_1")},
            {QStringLiteral("Setting"), QStringLiteral("ic_setting_"), QStringLiteral("ic_setting_1")},
            {QStringLiteral("More"), QStringLiteral("ic_more_"), QStringLiteral("ic_more_1")}};
}

} // namespace

// Members are initialised in their declaration order, so viewHome_ must be built before run_,
// which takes a reference to its preview area.
HomeVC::HomeVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(QStringLiteral("Quillmark"), false, this)),
      viewHome_(new HomeSettingsPanel(this)),
      viewMore_(new HomeMorePanel(QString::fromStdString(services_.config->version), this)),
      tabBar_(new BottomTabBar(tabEntries(), this)),
      run_(new HomeRunFlow(services_, presenter, *viewHome_->previewArea(), this)) {
    setObjectName("HomeVC");
    // Needed for dragEnterEvent and dropEvent to receive files dropped onto the screen.
    setAcceptDrops(true);
    // A finished run is answered with the viewer or the player in showRunResults.
    connect(run_, &HomeRunFlow::runFinished, this, &HomeVC::showRunResults);
    tabBar_->setObjectName("collviewTabbar");
    tabBar_->setAccessibleName(tr("Sections"));
    // Set before currentChanged is connected below, so building the screen never calls selectTab.
    tabBar_->setCurrentIndex(selectedTab_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addWidget(viewHome_, 1);
    layout->addWidget(viewMore_, 1);
    layout->addWidget(tabBar_);
    // Only one panel shows at a time; showPanel swaps their visibility.
    viewMore_->hide();

    connect(viewHome_, &HomeSettingsPanel::topRowSelected, this, &HomeVC::selectTopRow);
    connect(viewHome_, &HomeSettingsPanel::settingsRowSelected, this, &HomeVC::selectSettingsRow);
    connect(viewHome_, &HomeSettingsPanel::previewRequested, this, &HomeVC::actionBtnPreview);
    connect(viewMore_, &HomeMorePanel::rowSelected, this, &HomeVC::selectMoreRow);
    // The tab bar moves its highlight itself (click, arrow keys, a screen reader's "Press"); the home
    // screen decides what the entry does, then puts the highlight where `SelectedTab` says.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        // The tab bar has already moved its highlight, but selectTab ends with reloadTabBar, which
        // puts it back on selectedTab_. A Camera entry still waiting on permission therefore
        // leaves the highlight on the previous tab.
        if (index != selectedTab_)
            selectTab(index);
    });
}

StampPreviewArea* HomeVC::previewArea() const {
    return viewHome_->previewArea();
}

// Runs on every appearance: pending push actions first, then the row texts from the store, then
// the delayed preview rebuild.
void HomeVC::viewWillAppear() {
    performPushAction();
    refreshPanelTexts();
    rebuildPreview();
}

void HomeVC::viewDidAppear() {
    // An unset isConnected function counts as offline, so neither the update check nor the rating
    // prompt runs.
    const bool connected = services_.isConnected && services_.isConnected();
    // The update check runs at most once per screen object, on the first appearance that finds a
    // connection.
    if (connected && !updateChecked_) {
        updateChecked_ = true;
        QPointer<HomeVC> self = this;
        // The answer can come back after the screen is gone; the QPointer turns that case into a
        // no-op.
        CheckUpdate::shared().checkForUpdate(*services_.config, [self](const AppInfo& info) {
            if (self)
                self->showAppUpdateAlert(QString::fromStdString(info.version));
        });
    }
    // Checked on every connected appearance; showRatingPromptIfDue itself keeps the prompt to one
    // at a time.
    if (connected)
        showRatingPromptIfDue();
}

void HomeVC::performPushAction() {
    // Without a push service there is nothing to perform and no signal to connect.
    if (!services_.push)
        return;
    QPointer<HomeVC> self = this;
    // Each action captures only a QPointer, so a push handled after the screen is destroyed does
    // nothing.
    PushActions actions;
    actions.share = [self] {
        if (self)
            self->shareApp();
    };
    actions.rate = [self] {
        if (self)
            openURLIfPossible(self->services_.config->reviewAddress, *self->services_.urls);
    };
    actions.message = [self](const std::string& title) {
        if (self)
            self->presenter().showAlert({QStringLiteral("Quillmark"),
                                         QString::fromStdString(title),
                                         {{QStringLiteral("OK"), AlertButton::Style::Default, {}}}});
    };
    actions.link = [self](const std::string& address) {
        if (self)
            openURLIfPossible(address, *self->services_.urls);
    };
    services_.push->performPushAction(actions);
    // viewWillAppear calls this on every appearance. UniqueConnection keeps a single connection,
    // so the slot runs once per signal instead of once per appearance so far.
    connect(services_.push, &PushMessages::setBoolForNotification, this, &HomeVC::setBoolForNotification,
            Qt::UniqueConnection);
}

void HomeVC::setBoolForNotification() {
    services_.store->setBool("setnotificationBool", false);
}

void HomeVC::showAppUpdateAlert(const QString& version) {
    QPointer<HomeVC> self = this;
    presenter().showAlert(
        {QStringLiteral("New Version Available"),
         QStringLiteral("A new version of Quillmark Application is available,Please update to version ") +
             version + QLatin1Char(' '),
         {{QStringLiteral("Update Now"), AlertButton::Style::Default,
           [self] {
               if (!self)
                   return;
               // The connection is checked when the button is tapped, not when the alert was
               // raised.
               if (self->requireConnection())
                   openURLIfPossible(self->services_.config->storePageAddress, *self->services_.urls);
           }},
          {QStringLiteral("Remind Me Later"), AlertButton::Style::Cancel,
           [] { Console::print("Remind Me Later"); }}}});
}

void HomeVC::showRatingPromptIfDue() {
    // The viewer's or the player's close is followed by the home screen's appearance: one trigger, one
    // prompt, however many of them find it due before it is answered.
    if (ratingPromptUp_ || !RatingPrompt::isDue(*services_.store))
        return;
    // Cleared only by `answered`, which both buttons call first. Any check between showing the
    // alert and the tap returns early at the guard above.
    ratingPromptUp_ = true;
    QPointer<HomeVC> self = this;
    const auto answered = [self] {
        if (self)
            self->ratingPromptUp_ = false;
    };
    // The store, URL opener and a copy of the review address are captured directly, so the buttons
    // do not go through the screen object.
    SettingsStore* store = services_.store;
    UrlOpener* urls = services_.urls;
    const std::string review = services_.config->reviewAddress;
    presenter().showAlert(
        {QStringLiteral("Enjoying Quillmark?"),
         QStringLiteral(
             "If you enjoying using Quillmark, Would you mind taking a moment to rate it? it won't take a "
             "more than a minute. Thanks for your support!"),
         {{QStringLiteral("Yes"), AlertButton::Style::Default,
           [store, urls, review, answered] {
               // Frees the flag before opening the review address and recording the answer in the
               // store.
               answered();
               openURLIfPossible(review, *urls);
               RatingPrompt::rateYes(*store);
           }},
          {QStringLiteral("Remind me later"), AlertButton::Style::Cancel, [store, answered] {
               answered();
               RatingPrompt::rateLater(*store);
           }}}});
}

void HomeVC::rebuildPreview() {
    // Each call takes a new appearance number, and both tasks compare it when they fire. Example:
    // calls numbered 1 and 2 in quick succession make the first call's tasks find 2 and return, so
    // only the latest appearance builds and places.
    const unsigned appearance = ++appearance_;
    QPointer<HomeVC> self = this;
    services_.queue->after(templateDelayMs, [self, appearance] {
        if (!self || self->appearance_ != appearance)
            return;
        // Templates are built for the current screen width from the store's settings. The second
        // task places the overlays, and each task checks self and the appearance number on its
        // own.
        self->previewArea()->buildTemplates(*self->services_.store, ScreenMetrics::current().width);
    });
    services_.queue->after(placementDelayMs, [self, appearance] {
        if (self && self->appearance_ == appearance)
            self->previewArea()->placeOverlays();
    });
}

void HomeVC::refreshPanelTexts() {
    // Row texts and the swatches are read fresh from the store, so changes made in pushed editors
    // show on return.
    viewHome_->showTexts(HomePanelTexts::read(*services_.store), *services_.store);
    tabBar_->update();
}

void HomeVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // The navigation bar height follows the scaling rules and the tab bar stays at 50 pixels. Both
    // panels recompute their row metrics on every resize, as their layout rules require.
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    tabBar_->setFixedHeight(50);
    viewHome_->applyMetrics();
    viewMore_->applyMetrics();
}

bool HomeVC::stampInProcess() const {
    // Busy when either this screen's own flag or the run flow reports stamping in process.
    return stampInProcess_ || run_->stampInProcess();
}

// Returns true after showing the busy message; callers then return without acting.
bool HomeVC::refuseWhileBusy() {
    if (!stampInProcess())
        return false;
    presenter().showMessage({kBusy});
    return true;
}

// Returns true only when connected, and shows the offline message otherwise.
bool HomeVC::requireConnection() {
    if (services_.isConnected && services_.isConnected())
        return true;
    presenter().showMessage({kOffline});
    return false;
}

// Returns true when RunGuards finds nothing to refuse, given the store and the current busy state.
bool HomeVC::runGuards() {
    const auto refusal = RunGuards::check(*services_.store, stampInProcess());
    if (!refusal)
        return true;
    const QString message = text(RunGuards::message(*refusal));
    // This refusal gets an alert whose OK button opens CaptureByVC, the same screen as top row 2.
    // Every other refusal is a short message.
    if (*refusal == RunRefusal::DefaultCreditName) {
        QPointer<HomeVC> self = this;
        presenter().showAlert(
            {message, QString(), {{QStringLiteral("OK"), AlertButton::Style::Default, [self] {
                                       Console::print("Click of default button");
                                       if (self)
                                           self->push("CaptureByVC");
                                   }}}});
    } else {
        presenter().showMessage({message});
    }
    return false;
}

// Every push from this screen is animated.
void HomeVC::push(const std::string& identifier, const QVariantMap& modes) {
    presenter().push(identifier, modes, true);
}

void HomeVC::selectTopRow(int row) {
    if (refuseWhileBusy())
        return;
    // Indexed by top table row: logo, device line, credit line. Rows outside 0 to 2 are ignored.
    static const char* const screens[] = {"LogoVC", "DevicenameVC", "CaptureByVC"};
    if (row >= 0 && row < 3)
        push(screens[row]);
}

void HomeVC::selectSettingsRow(int section, int row) {
    if (refuseWhileBusy())
        return;
    // PositionVC opens with `navigationBool` set and the tab index given. Settings rows 1, 2 and 4
    // pass tabs 0, 1 and 2.
    const auto position = [](int tab) {
        return QVariantMap{{QStringLiteral("navigationBool"), true}, {QStringLiteral("selectedTab"), tab}};
    };
    const auto colour = [](const char* title) {
        return QVariantMap{{QStringLiteral("strNavigation"), QString::fromUtf8(title)}};
    };
    // Section 0 holds the eight style rows, each mapped by its row index to an editor screen and
    // its modes.
    if (section == 0) {
        switch (row) {
        case 0:
            return push("StampSizeVC", {{QStringLiteral("strnavigation"), QStringLiteral("Font Style")}});
        case 1:
            return push("PositionVC", position(0));
        case 2:
            return push("PositionVC", position(1));
        case 3:
            return push("StampSizeVC", {{QStringLiteral("strnavigation"), QStringLiteral("Logo Position")}});
        case 4:
            return push("PositionVC", position(2));
        case 5:
            return push("ColourVC", colour("Font Color"));
        case 6:
            // While `getCollviewBool` is set, the logo colour row shows a message instead of
            // opening the colour editor.
            if (services_.store->getBool("getCollviewBool"))
                return presenter().showMessage({kCustomLogoColor});
            return push("ColourVC", colour("Logo Color"));
        case 7:
            return push("ColourVC", colour("Background Color"));
        default:
            return;
        }
    }
    // Section 1 holds the stamping settings row. Section 2 holds share (row 0) and rate (row 1);
    // any other row does nothing.
    if (section == 1 && row == 0)
        return push("stampingSettingVC");
    if (section == 2 && row == 0)
        return shareApp();
    // requireConnection is evaluated only after the section and row match, so the offline message
    // appears only for the rate row.
    if (section == 2 && row == 1 && requireConnection())
        openURLIfPossible(services_.config->reviewAddress, *services_.urls);
}

void HomeVC::selectMoreRow(int section, int row) {
    if (refuseWhileBusy())
        return;
    // Section 0 row 0 opens the error report screen; both rows of section 1 need a connection.
    if (section == 0 && row == 0)
        return push("sendanErrorViewController");
    if (section != 1)
        return;
    if (row == 0 && requireConnection())
        push("MoreAppsVC");
    else if (row == 1 && requireConnection())
        push("privacyPolicyViewController", {{QStringLiteral("bool"), true}});
}

void HomeVC::shareApp() {
    // The invitation goes to the clipboard and into a mailto body. toPercentEncoding leaves only
    // letters, digits and "-._~" unescaped. Example: "Now:-" becomes "Now%3A-" and a space becomes
    // "%20".
    const QString link = QString::fromStdString(services_.config->shareLink);
    const QString share = kShareMessage + QLatin1Char(' ') + link;
    QGuiApplication::clipboard()->setText(share);
    // A mail the user addresses: subject and body percent-encoded, nothing else in the address.
    const std::string mail = "mailto:?subject=Quillmark&body=" + QUrl::toPercentEncoding(share).toStdString();
    // The Send by Mail button captures the opener pointer and the finished address, not the
    // screen.
    UrlOpener* urls = services_.urls;
    presenter().showAlert(
        {tr("Share Quillmark"),
         tr("The invitation and the link are on the clipboard, ready to paste. You can also send them by "
            "mail."),
         {{tr("Send by Mail"), AlertButton::Style::Default, [urls, mail] { openURLIfPossible(mail, *urls); }},
          {tr("Done"), AlertButton::Style::Cancel, {}}}});
}

void HomeVC::selectTab(int tab) {
    switch (tab) {
    case Camera:
        // The capture is saved into the library, so the library check comes first; the camera 0.1 s later.
        if (runGuards()) {
            QPointer<HomeVC> self = this;
            // selectedTab_ becomes Camera only once library access is granted. The camera check
            // follows after cameraDelayMs, provided the screen still exists.
            withLibraryAccess([self] {
                if (!self)
                    return;
                self->selectedTab_ = Camera;
                self->services_.queue->after(cameraDelayMs, [self] {
                    if (self)
                        self->checkCameraAccess();
                });
            });
        }
        break;
    case Gallery:
        // The Gallery tab needs the same run guards, then library access, before the picker opens.
        if (runGuards())
            checkLibraryAccess();
        break;
    case Setting:
    case More:
        // Settings and More need no guard or permission, so the panel switches at once.
        selectedTab_ = tab;
        showPanel(tab);
        break;
    default:
        break;
    }
    // Always resets the highlight to selectedTab_. This undoes the tab bar's own move when access
    // is pending, refused or blocked by a guard.
    reloadTabBar();
}

void HomeVC::reloadTabBar() {
    // The highlight follows `SelectedTab`.
    const QSignalBlocker block(tabBar_);
    tabBar_->setCurrentIndex(selectedTab_);
    tabBar_->update();
}

void HomeVC::openFiles(const std::vector<std::filesystem::path>& files) {
    // An empty list, or one refused by the run guards, starts nothing.
    if (files.empty() || !runGuards())
        return;
    startRun(files);
}

// Used by drops, the picker and the camera: shows the settings panel with its preview, then hands
// the files to the run flow.
void HomeVC::startRun(const std::vector<std::filesystem::path>& files) {
    // The item being stamped shows in the preview at the top of the settings panel.
    selectedTab_ = Setting;
    showPanel(Setting);
    {
        // Blocked so that moving the highlight does not call back into selectTab.
        const QSignalBlocker block(tabBar_);
        tabBar_->setCurrentIndex(selectedTab_);
    }
    // Scrolls to the top of the settings panel, where the preview sits.
    viewHome_->ensureVisible(0, 0);
    run_->startLibraryRun(files);
}

// Missing permissions count as Authorized. A NotDetermined state is asked once, and an answer that
// is still NotDetermined is dropped.
void HomeVC::withLibraryAccess(std::function<void()> granted) {
    const Permissions* permissions = services_.permissions;
    const PhotoAuthorization state =
        permissions ? permissions->photoLibrary() : PhotoAuthorization::Authorized;
    if (state == PhotoAuthorization::NotDetermined && permissions) {
        QPointer<HomeVC> self = this;
        permissions->requestPhotoAuthorization(
            [self, granted = std::move(granted)](PhotoAuthorization answer) {
                if (self && answer != PhotoAuthorization::NotDetermined)
                    self->actOnLibraryAccess(answer, granted);
            });
        return;
    }
    actOnLibraryAccess(state, granted);
}

// Denied and Limited each show an alert and stop before the album is touched. Any other state
// creates the album, and then only Authorized calls `granted`.
void HomeVC::actOnLibraryAccess(PhotoAuthorization state, const std::function<void()>& granted) {
    QPointer<HomeVC> self = this;
    const auto settings = [self] {
        if (self)
            self->openSystemSettings(QString::fromStdString(AppPaths::libraryDir().string()));
    };
    // Both refusal alerts offer Settings, which opens the explanation naming the library folder,
    // and Cancel, which does nothing.
    const auto alert = [this, &settings](const QString& title, const QString& message) {
        presenter().showAlert({title,
                               message,
                               {{QStringLiteral("Settings"), AlertButton::Style::Default, settings},
                                {QStringLiteral("Cancel"), AlertButton::Style::Cancel, {}}}});
    };
    if (state == PhotoAuthorization::Denied) {
        alert(QStringLiteral("Photo Library Unavailable"), QStringLiteral("Photo Library access is denied"));
        return;
    }
    if (state == PhotoAuthorization::Limited) {
        alert(QStringLiteral("Photo Library Unavailable because of Select Photo Option"),
              QStringLiteral("Please select All photos option from settings"));
        return;
    }
    // The album is there from the first entry on, before anything is saved into it.
    createAlbumIfNeeded();
    if (state != PhotoAuthorization::Authorized) {
        alert(QStringLiteral("Photo Library Unavailable"), QStringLiteral("Photo Library access is denied"));
        return;
    }
    granted();
}

// Authorizes and then creates the album. A failure at either step is only printed and never stops
// the caller.
void HomeVC::createAlbumIfNeeded() {
    CustomPhotoAlbum album(AppPaths::libraryDir());
    if (auto access = album.authorize(); !access) {
        Console::print(access.error().describe());
        return;
    }
    if (auto created = album.createAlbum(); !created)
        Console::print(created.error().describe());
}

void HomeVC::checkLibraryAccess() {
    QPointer<HomeVC> self = this;
    withLibraryAccess([self] {
        if (self)
            self->openMultiPicker();
    });
}

void HomeVC::openMultiPicker() {
    // The Gallery highlight is set here, once library access is granted.
    selectedTab_ = Gallery;
    reloadTabBar();
    QPointer<HomeVC> self = this;
    // The picker starts in the library folder and allows at most HomeRunFlow::maximumItems. The
    // chosen files become a run through startRun.
    auto picker = std::make_unique<MediaPicker>(
        QString::fromStdString(AppPaths::libraryDir().string()), HomeRunFlow::maximumItems,
        [self](const QStringList& files) {
            if (!self)
                return;
            std::vector<std::filesystem::path> paths;
            for (const QString& file : files)
                paths.emplace_back(file.toStdString());
            self->startRun(paths);
        },
        presenter(),
        [](const QString& file, int) {
            // A video with no thumbnail frame gets an empty image.
            auto frame = videoThumbnail(file.toStdString());
            return frame ? *frame : QImage();
        },
        loadPhoto);
    // Cancelled: back to the settings panel, wherever the entry was chosen from.
    picker->setCancelHandler([self] {
        if (self)
            self->showSettingsPanel();
    });
    presenter().present(std::move(picker), "MultiPicker");
}

// Same shape as withLibraryAccess. Missing permissions count as Authorized, and any answer other
// than Authorized returns to the settings panel.
void HomeVC::checkCameraAccess() {
    const Permissions* permissions = services_.permissions;
    const CaptureAuthorization state = permissions ? permissions->camera() : CaptureAuthorization::Authorized;
    if (state == CaptureAuthorization::NotDetermined && permissions) {
        QPointer<HomeVC> self = this;
        permissions->requestCameraAccess([self](CaptureAuthorization answer) {
            if (!self)
                return;
            if (answer == CaptureAuthorization::Authorized) {
                Console::print("Permission granted, proceed");
                self->actOnCameraAccess(answer);
            } else {
                Console::print("Permission denied");
                self->showSettingsPanel();
            }
        });
        return;
    }
    actOnCameraAccess(state);
}

// Denied returns to the settings panel with an alert offering the explanation; Restricted returns
// without one.
void HomeVC::actOnCameraAccess(CaptureAuthorization state) {
    if (state == CaptureAuthorization::Denied) {
        Console::print("Denied, request permission from settings");
        showSettingsPanel();
        QPointer<HomeVC> self = this;
        presenter().showAlert({QStringLiteral("Camera access Unavailable"),
                               QStringLiteral("Camera access is denied"),
                               {{QStringLiteral("Settings"), AlertButton::Style::Default,
                                 [self] {
                                     if (self)
                                         self->openSystemSettings(tr("the camera"));
                                 }},
                                {QStringLiteral("Cancel"), AlertButton::Style::Cancel, {}}}});
        return;
    }
    if (state == CaptureAuthorization::Restricted) {
        Console::print("Restricted, device owner must approve");
        showSettingsPanel();
        return;
    }
    // An unset makeCamera factory gives no camera, which is handled like an unavailable one.
    auto camera = services_.makeCamera ? services_.makeCamera() : nullptr;
    if (!camera || !camera->isAvailable()) {
        // Said on screen as well: with nothing opening, a silent refusal looks like a broken button.
        Console::print("Camera is Not Available");
        showSettingsPanel();
        presenter().showMessage({QStringLiteral("Camera is Not Available")});
    } else {
        openCamera(std::move(camera));
    }
    Console::print("Authorized, proceed");
}

// A capture result goes to takeCameraResult, and the second handler returns to the settings panel.
void HomeVC::openCamera(std::unique_ptr<CameraCapture> camera) {
    QPointer<HomeVC> self = this;
    // Captures land in the library like a camera roll; the stamped copy goes into the album.
    auto view = std::make_unique<CameraView>(
        std::move(camera), QString::fromStdString(AppPaths::libraryDir().string()), presenter(),
        [self](const CameraResult& result) {
            if (self)
                self->takeCameraResult(result);
        },
        [self] {
            if (self)
                self->showSettingsPanel();
        });
    presenter().present(std::move(view), "CameraView");
}

// Fails when the kind is None, the path is not a file, or the file is empty. Example: a 0-byte
// file at the path is deleted and the error message shown; a missing path deletes nothing.
void HomeVC::takeCameraResult(const CameraResult& result) {
    const QFileInfo file(result.path);
    if (result.kind == CameraResult::Kind::None || !file.isFile() || file.size() == 0) {
        // An empty file is not a capture worth keeping in the library.
        if (file.isFile() && file.size() == 0)
            QFile::remove(result.path);
        if (!result.reason.isEmpty())
            Console::print("Camera: " + result.reason.toStdString());
        presenter().hideProgress();
        presenter().showMessage({QStringLiteral("Error occured please try with diffrent image")});
        return;
    }
    // A photo or a movie from the camera is a run of one item: the same stamping, saving and result view
    // as a library run.
    startRun({std::filesystem::path(result.path.toStdString())});
}

// Hides any progress first, then selectTab shows the panel and moves the highlight back to
// Setting.
void HomeVC::showSettingsPanel() {
    presenter().hideProgress();
    selectTab(Setting);
}

// Only explains where to change the access; `what` fills the %1 placeholder.
void HomeVC::openSystemSettings(const QString& what) {
    presenter().showAlert(
        {tr("Change the access in your desktop"),
         tr("Quillmark needs to read and write %1. Allow it in your desktop's privacy settings "
            "or with the folder's permissions, then try again.")
             .arg(what),
         {{QStringLiteral("OK"), AlertButton::Style::Default, {}}}});
}

// With no photos, the player opens only for a run of exactly one item that produced one video; any
// other result shows nothing.
void HomeVC::showRunResults(const QStringList& photos, const QStringList& videos, int items) {
    QPointer<HomeVC> self = this;
    if (photos.isEmpty()) {
        if (items != 1 || videos.size() != 1)
            return;
        auto player = std::make_unique<VideoPlayer>(videos.front(), presenter());
        // Back from a played video counts for the rating prompt, which may then show.
        player->setDismissHandler([self] {
            if (!self)
                return;
            // Only the video path records a run here before checking the prompt.
            RatingPrompt::countRun(*self->services_.store);
            self->showRatingPromptIfDue();
        });
        presenter().present(std::move(player), "VideoPlayer");
        return;
    }
    // The viewer opens at the first photo, and closing it checks the rating prompt.
    auto viewer = std::make_unique<ImageViewer>(photos, 0, presenter(), loadPhoto);
    viewer->setDismissHandler([self] {
        if (self)
            self->showRatingPromptIfDue();
    });
    presenter().present(std::move(viewer), "ImageViewer");
}

// Accepts any drag carrying URLs; non-local ones are filtered out at the drop.
void HomeVC::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void HomeVC::dropEvent(QDropEvent* event) {
    std::vector<std::filesystem::path> files;
    // Only local files are kept. A drop with none passes an empty list, which openFiles ignores.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    }
    event->acceptProposedAction();
    openFiles(files);
}

// Every tab except More shows the settings panel, and the title follows the panel.
void HomeVC::showPanel(int tab) {
    const bool more = tab == More;
    viewHome_->setVisible(!more);
    viewMore_->setVisible(more);
    navigationBar_->setTitle(more ? QStringLiteral("More") : QStringLiteral("Quillmark"));
}

void HomeVC::actionBtnPreview() {
    if (refuseWhileBusy())
        return;
    presenter().hideProgress();
    // When both `getQuillmark` and `getShotBy` are set, the preview is refused with the
    // BothLinesOff guard message.
    if (services_.store->getBool("getQuillmark") && services_.store->getBool("getShotBy")) {
        presenter().showMessage({text(RunGuards::message(RunRefusal::BothLinesOff))});
        return;
    }
    push("PreviewVC");
}

} // namespace qm
