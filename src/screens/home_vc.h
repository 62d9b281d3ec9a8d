#pragma once

#include "pipeline/app_services.h"
#include "platform/permissions.h"
#include "ui/screen.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

struct CameraResult;
class BottomTabBar;
class CameraCapture;
class HomeRunFlow;
class HomeMorePanel;
class HomeSettingsPanel;
class NavigationBar;
class StampPreviewArea;

/// The home screen: the settings panel with the stamp preview, the more panel and the bottom bar. It lives
/// as long as the app, at the bottom of the stack above the launch screen. Each appearance refreshes the
/// panel texts and rebuilds the preview's stamp from the settings (templates 0.1 s later, placement 0.8 s
/// later, through the main queue).
class HomeVC : public Screen {
    Q_OBJECT
public:
    /// Bottom-bar entries (`SelectedTab`).
    enum Tab { Camera = 0, Gallery = 1, Setting = 2, More = 3 };
    static constexpr int templateDelayMs = 100;
    static constexpr int placementDelayMs = 800;
    /// From the camera entry's library check to its camera check.
    static constexpr int cameraDelayMs = 100;

    HomeVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewWillAppear() override;
    /// With a connection, the rating prompt when it is due.
    void viewDidAppear() override;
    /// The rating alert ("Enjoying Quillmark?"), when the counter says it is due and it is not already up.
    void showRatingPromptIfDue();
    /// Carries out the action of an opened push message (share, rate, message, link) once, then listens
    /// for messages opened later.
    void performPushAction();
    /// A push message was opened while the home screen is up: its action is not carried out.
    void setBoolForNotification();
    /// The update alert for the store's `version` ("New Version Available").
    void showAppUpdateAlert(const QString& version);
    /// The home screen is the bottom of the app: its back action does nothing.
    void goBack() override {}

    /// Rewrites every row's value text from the settings (`refreshPanelTexts`).
    void refreshPanelTexts();
    /// Runs a row of the top table, the settings table or the more table as a tap would.
    void selectTopRow(int row);
    void selectSettingsRow(int section, int row);
    void selectMoreRow(int section, int row);
    /// A bottom-bar entry chosen.
    void selectTab(int tab);
    /// The preview button (`actionBtnPreview:`).
    void actionBtnPreview();

    /// Stamps `files` as a library run ("Open with", files dropped on the window), after the run guards.
    void openFiles(const std::vector<std::filesystem::path>& files);
    /// The library entry's access check (asking first while it is not determined): makes the album unless
    /// access is denied or limited, opens the picker with full access, else the alert that says why.
    void checkLibraryAccess();
    /// The camera entry's access check (asking first while it is not determined): opens the camera when it
    /// is allowed and there is one; otherwise back to the settings panel, with the alert for a denial.
    void checkCameraAccess();
    /// What the camera gave back: a photo or a movie becomes a run of one item; nothing at all is reported.
    void takeCameraResult(const CameraResult& result);
    /// Back to the settings panel with "Setting" highlighted (the camera closed or was cancelled).
    void showSettingsPanel();

    int selectedTab() const { return selectedTab_; }
    /// A run is under way (a library run, or one set from outside for a camera movie).
    bool stampInProcess() const;
    void setStampInProcess(bool busy) { stampInProcess_ = busy; }
    HomeRunFlow* runFlow() const { return run_; }

    HomeSettingsPanel* settingsPanel() const { return viewHome_; }
    HomeMorePanel* morePanel() const { return viewMore_; }
    BottomTabBar* tabBar() const { return tabBar_; }
    StampPreviewArea* previewArea() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Runs `granted` when library access is full (asking first while it is not determined); otherwise the
    /// alert that says why. Every answer but a denial or partial access makes the album.
    void withLibraryAccess(std::function<void()> granted);
    void actOnLibraryAccess(PhotoAuthorization state, const std::function<void()>& granted);
    void createAlbumIfNeeded();
    /// The multi-item picker over the library ("Gallery" highlighted while it is up).
    void openMultiPicker();
    void actOnCameraAccess(CaptureAuthorization state);
    /// Puts the bottom bar's highlight where `SelectedTab` says.
    void reloadTabBar();
    void openCamera(std::unique_ptr<CameraCapture> camera);
    /// The first run guard that refuses, shown to the user; true when the run may start.
    bool runGuards();
    /// True when connected; otherwise shows "Internet connection is not available".
    bool requireConnection();
    bool refuseWhileBusy();
    void shareApp();
    void rebuildPreview();
    void showPanel(int tab);
    void push(const std::string& identifier, const QVariantMap& modes = {});
    /// The end of a run: the stamped photos in the viewer, or the one stamped video in the player.
    void showRunResults(const QStringList& photos, const QStringList& videos, int items);
    void startRun(const std::vector<std::filesystem::path>& files);
    /// The access alerts' "Settings": where to change the access on this desktop.
    void openSystemSettings(const QString& what);

    AppServices services_;
    NavigationBar* navigationBar_;
    HomeSettingsPanel* viewHome_;
    HomeMorePanel* viewMore_;
    BottomTabBar* tabBar_;
    HomeRunFlow* run_;
    int selectedTab_ = Setting;
    bool stampInProcess_ = false;
    unsigned appearance_ = 0;
    bool updateChecked_ = false;
    /// The rating prompt is up or waiting to be answered.
    bool ratingPromptUp_ = false;
};

} // namespace qm
