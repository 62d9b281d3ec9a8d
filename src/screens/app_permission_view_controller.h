#pragma once

#include "pipeline/app_services.h"
#include "platform/permissions.h"
#include "ui/screen.h"

#include <QMetaObject>

#include <array>

class QLabel;
class QPushButton;

namespace qm {

class NavigationBar;
class PermissionRow;

/// The permissions screen ("AppPermissionViewController"): one row with a switch for each of camera,
/// microphone and photo library access, and a continue button (`saveButton`) that leads to the home screen
/// once all three are granted (then it turns orange). A row the user has operated once ("…touchBool") is
/// refreshed each time the screen is shown and whenever the app becomes active again. The screen has no way
/// back: it stays until the accesses are granted.
class AppPermissionViewController : public Screen {
    Q_OBJECT
public:
    AppPermissionViewController(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void goBack() override {}

    /// The switch of `row` operated (0 camera, 1 microphone, 2 photo library).
    void actionSwitch(int row);
    /// The continue button: the home screen when all three accesses are granted, else nothing.
    void saveButtonAction();
    /// The app came back to the foreground: refreshes the rows the user has operated.
    void appMovedToForeground();
    /// Restyles the continue button: orange with a white title when all three status keys are true.
    void updateColorOfNextButton();

    PermissionRow* row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    QPushButton* saveButton() const { return saveButton_; }
    /// "Yes"/"No" once known, empty before.
    const QString& cameraAccess() const { return cameraAccess_; }
    const QString& micAccess() const { return micAccess_; }
    /// "authorized", "limited" or "not" once known, empty before.
    const QString& gallerystaus() const { return gallerystaus_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool allGranted() const;
    void refreshStatuses();
    void reloadRows();
    void recordCamera(CaptureAuthorization state);
    void recordMicrophone(RecordPermission state);
    void recordPhotos(PhotoAuthorization state);
    /// Reloads and restyles on the next turn of the main queue (the answer of a request).
    void afterAnswer();
    void openSystemSettings();

    AppServices services_;
    NavigationBar* navigationBar_;
    QLabel* heading_;
    QLabel* subheading_;
    std::array<PermissionRow*, 3> rows_{};
    QPushButton* saveButton_;
    QString cameraAccess_;
    QString micAccess_;
    QString gallerystaus_;
    QMetaObject::Connection foreground_;
};

} // namespace qm
