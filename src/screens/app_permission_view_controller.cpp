/*
 * Shows three permission rows (camera, microphone, photo library) whose switches ask for access,
 * and a Continue button that opens the home screen once the store says all three are granted. Each
 * row has two store keys: a status flag holding the last known answer, and a touched flag set when
 * the user first flips its switch. Only touched rows are queried again when the screen appears or
 * the app becomes active. The string fields cameraAccess_, micAccess_ and gallerystaus_ stay empty
 * until an answer arrives in this screen; they decide whether a flip asks the system or shows
 * where to change the access. Answers may arrive later through callbacks, which hold a QPointer
 * and refresh the rows through the main queue.
 */
#include "screens/app_permission_view_controller.h"

#include "core/settings_store.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "screens/permission_row.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/style_state.h"
#include "ui/switch_button.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// Text and store keys for one row: statusKey holds whether access was granted, touchedKey whether
// the user has flipped that row's switch.
struct RowSpec {
    const char* title;
    const char* description;
    const char* icon;
    const char* statusKey;
    const char* touchedKey;
};

// `tittleArray`, `subtittleArray` and `gifArray` with each row's keys.
constexpr RowSpec kRows[] = {
    {"Camera Access", "App would like to access your camera for capture your photo & stamp on your photo.",
     "ic_camera_", "setCameraPermissionBool", "setCameraPermissiontouchBool"},
    {"Microphone Access", "App would like to access your device's microphone to record videos with sound.",
     "ic_mic", "setMicrophonePermissionBool", "setMicrophonePermissiontouchBool"},
    {"Photo Library Access", "App would like to access your photo gallery for check stamped photo",
     "ic_gallery_", "setPhotolibraryPermissionBool", "setPhotolibraryPermissiontouchBool"},
};

} // namespace

AppPermissionViewController::AppPermissionViewController(AppServices services, Presenter& presenter,
                                                         QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(tr("Permissions"), false, this)),
      heading_(new QLabel(tr("Allow access"), this)),
      subheading_(new QLabel(tr("Quillmark stamps the photos and videos you take or pick. Turn on each "
                                "access to continue."),
                             this)),
      saveButton_(new QPushButton(tr("Continue"), this)) {
    setObjectName("AppPermissionViewController");
    heading_->setObjectName("lblHeading");
    heading_->setAlignment(Qt::AlignCenter);
    subheading_->setObjectName("lblSubheading");
    subheading_->setAlignment(Qt::AlignCenter);
    subheading_->setWordWrap(true);
    subheading_->setProperty("role", "caption");
    saveButton_->setObjectName("saveButton");
    saveButton_->setProperty("kind", "primary");
    saveButton_->setAccessibleName(tr("Continue"));

    auto* table = new QWidget(this);
    table->setObjectName("tableView");
    table->setAttribute(Qt::WA_StyledBackground);
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    // The index r is shared by kRows, rows_ and actionSwitch, so the three must stay in this
    // order.
    for (int r = 0; r < 3; ++r) {
        const RowSpec& spec = kRows[r];
        auto* row =
            new PermissionRow(r, tr(spec.title), tr(spec.description), QString::fromLatin1(spec.icon), table);
        rows_[static_cast<std::size_t>(r)] = row;
        tableLayout->addWidget(row);
        // Every way of flipping the switch (a click, Space, an assistive technology's "Toggle") changes its
        // state; the rows' own refreshes change it with its signals blocked.
        connect(row->swt(), &QAbstractButton::toggled, this, [this, r] { actionSwitch(r); });
    }

    auto* body = new QVBoxLayout;
    body->setContentsMargins(Theme::margin, Theme::space(3), Theme::margin, Theme::space(4));
    body->setSpacing(Theme::space(1));
    body->addWidget(heading_);
    body->addWidget(subheading_);
    body->addSpacing(Theme::space(2));
    body->addWidget(table);
    body->addStretch(1);
    body->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addLayout(body, 1);
    connect(saveButton_, &QPushButton::clicked, this, &AppPermissionViewController::saveButtonAction);
    // The first switch positions come from the stored statuses, since the string fields are still
    // empty.
    reloadRows();
}

void AppPermissionViewController::viewWillAppear() {
    // Connected at most once while shown; viewWillDisappear disconnects it, so a hidden screen
    // does not refresh on activation.
    if (!foreground_) {
        foreground_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                              [this](Qt::ApplicationState state) {
                                  if (state == Qt::ApplicationActive)
                                      appMovedToForeground();
                              });
    }
    refreshStatuses();
}

void AppPermissionViewController::viewWillDisappear() {
    disconnect(foreground_);
    foreground_ = {};
}

void AppPermissionViewController::appMovedToForeground() {
    refreshStatuses();
}

bool AppPermissionViewController::allGranted() const {
    const SettingsStore& store = *services_.store;
    // Reads only the stored flags, so a grant recorded in an earlier run counts without asking
    // again.
    return store.getBool(kRows[0].statusKey) && store.getBool(kRows[1].statusKey) &&
           store.getBool(kRows[2].statusKey);
}

void AppPermissionViewController::recordCamera(CaptureAuthorization state) {
    // An undetermined camera answer leaves both the field and the stored flag unchanged.
    if (state == CaptureAuthorization::NotDetermined)
        return;
    const bool granted = state == CaptureAuthorization::Authorized;
    cameraAccess_ = granted ? QStringLiteral("Yes") : QStringLiteral("No");
    services_.store->setBool(kRows[0].statusKey, granted);
}

void AppPermissionViewController::recordMicrophone(RecordPermission state) {
    // Unlike the other rows, an undetermined microphone state triggers a request at once; its
    // answer is recorded and the rows refreshed through afterAnswer.
    if (state == RecordPermission::Undetermined) {
        QPointer<AppPermissionViewController> self = this;
        services_.permissions->requestRecordPermission([self](RecordPermission answer) {
            if (self && answer != RecordPermission::Undetermined) {
                self->recordMicrophone(answer);
                self->afterAnswer();
            }
        });
        return;
    }
    const bool granted = state == RecordPermission::Granted;
    micAccess_ = granted ? QStringLiteral("Yes") : QStringLiteral("No");
    services_.store->setBool(kRows[1].statusKey, granted);
}

void AppPermissionViewController::recordPhotos(PhotoAuthorization state) {
    // Limited photo access is kept as "limited" but stored as not granted, so Continue stays
    // unavailable.
    const bool granted = state == PhotoAuthorization::Authorized;
    gallerystaus_ = granted                                ? QStringLiteral("authorized")
                    : state == PhotoAuthorization::Limited ? QStringLiteral("limited")
                                                           : QStringLiteral("not");
    services_.store->setBool(kRows[2].statusKey, granted);
}

void AppPermissionViewController::refreshStatuses() {
    const SettingsStore& store = *services_.store;
    const Permissions& permissions = *services_.permissions;
    // Untouched rows are not queried, so a first visit never prompts. Example: after the user
    // allows the camera in the desktop's settings and comes back, the camera row turns on here.
    if (store.getBool(kRows[0].touchedKey))
        recordCamera(permissions.camera());
    if (store.getBool(kRows[1].touchedKey))
        recordMicrophone(permissions.microphone());
    // The photo state arrives only through the request's callback, so that row may update after
    // the reloadRows below.
    if (store.getBool(kRows[2].touchedKey)) {
        QPointer<AppPermissionViewController> self = this;
        permissions.requestPhotoAuthorization([self](PhotoAuthorization state) {
            if (self)
                self->recordPhotos(state);
        });
    }
    reloadRows();
    updateColorOfNextButton();
}

void AppPermissionViewController::afterAnswer() {
    QPointer<AppPermissionViewController> self = this;
    // Posted to the main queue so the refresh runs there whatever thread delivered the answer, and
    // is skipped if the screen is gone by then.
    services_.queue->post([self] {
        if (!self)
            return;
        self->reloadRows();
        self->updateColorOfNextButton();
    });
}

void AppPermissionViewController::actionSwitch(int row) {
    // Keeps the kRows index in range.
    if (row < 0 || row > 2)
        return;
    // Marks the row touched, so later refreshes query its state.
    services_.store->setBool(kRows[row].touchedKey, true);
    const QString& field = row == 0 ? cameraAccess_ : row == 1 ? micAccess_ : gallerystaus_;
    QPointer<AppPermissionViewController> self = this;
    // An empty field means no answer yet in this screen, so the flip asks the system instead of
    // changing anything itself.
    if (field.isEmpty()) {
        const Permissions& permissions = *services_.permissions;
        if (row == 0) {
            permissions.requestCameraAccess([self](CaptureAuthorization state) {
                if (!self)
                    return;
                self->recordCamera(state);
                self->afterAnswer();
            });
            // Only the camera branch resets the switches to the stored state right away; the other
            // two wait for afterAnswer.
            reloadRows();
        } else if (row == 1) {
            permissions.requestRecordPermission([self](RecordPermission state) {
                if (!self)
                    return;
                self->recordMicrophone(state);
                self->afterAnswer();
            });
        } else {
            permissions.requestPhotoAuthorization([self](PhotoAuthorization state) {
                if (!self)
                    return;
                self->recordPhotos(state);
                self->afterAnswer();
            });
        }
        return;
    }
    // Example: row 2 with "limited" is not granted; if the store also says not granted, the switch
    // snaps back and the alert points to the desktop's settings.
    const bool fieldGranted = field == QLatin1String(row == 2 ? "authorized" : "Yes");
    if (!fieldGranted && !services_.store->getBool(kRows[row].statusKey)) {
        reloadRows();
        openSystemSettings();
        return;
    }
    // Otherwise the switch returns to the state given by the store and fields, so flipping it
    // never revokes access.
    reloadRows();
}

void AppPermissionViewController::reloadRows() {
    const SettingsStore& store = *services_.store;
    rows_[0]->setOn(store.getBool(kRows[0].statusKey));
    // The microphone row is on when either this screen saw a grant or the store holds one.
    rows_[1]->setOn(micAccess_ == QLatin1String("Yes") || store.getBool(kRows[1].statusKey));
    rows_[2]->setOn(store.getBool(kRows[2].statusKey));
}

void AppPermissionViewController::updateColorOfNextButton() {
    // Sets the ready style only when all three are granted; otherwise the button's style is left
    // as it is.
    if (allGranted())
        setStyleState(saveButton_, "ready", true);
}

void AppPermissionViewController::saveButtonAction() {
    // The button stays clickable, and clicks do nothing until all three are granted.
    if (allGranted())
        presenter().push("HomeVC", {}, true);
}

void AppPermissionViewController::openSystemSettings() {
    presenter().showAlert(
        {tr("Change the access in your desktop"),
         tr("Quillmark cannot use this yet. Allow it in your desktop's privacy settings (or connect the "
            "device, or make the Pictures folder writable), then come back."),
         {{QStringLiteral("OK"), AlertButton::Style::Default, {}}}});
}

void AppPermissionViewController::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    // The base sizes 18, 14 and 15 go through ScreenScaling, and only the point size of the result
    // is applied to each font.
    heading_->setFont(
        Theme::sized(Theme::font(Theme::Text::Title), ScreenScaling::scaledFont({}, 18).pointSizeF()));
    subheading_->setFont(
        Theme::sized(Theme::font(Theme::Text::Footnote), ScreenScaling::scaledFont({}, 14).pointSizeF()));
    QFont button = saveButton_->font();
    saveButton_->setFont(Theme::sized(button, ScreenScaling::scaledFont({}, 15).pointSizeF()));
    for (PermissionRow* row : rows_)
        row->applyMetrics();
}

} // namespace qm
