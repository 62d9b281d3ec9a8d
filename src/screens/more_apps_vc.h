#pragma once

#include "core/other_apps.h"
#include "core/remote_config.h"
#include "pipeline/app_services.h"
#include "ui/screen.h"

#include <QImage>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class MoreAppsCell;
class NavigationBar;
class WebImageLoader;

/// The other-apps list ("MoreAppsVC"): fetched each time from the remote configuration value
/// "other_apps_1", each row with its icon (loaded from the web, the placeholder until then), name,
/// description and an install button that opens the app's link. Offline, or when the value is missing or
/// malformed, `lblNot` says there is nothing to show.
class MoreAppsVC : public Screen {
    Q_OBJECT
public:
    MoreAppsVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr,
               WebImageLoader* images = nullptr);

    void viewWillAppear() override;
    void goBack() override;

    /// Opens the link of row `row` (a row tap or its install button), when it is one the desktop can open.
    void openApp(int row);

    const std::vector<OtherApp>& arr() const { return arr_; }
    const std::vector<MoreAppsCell*>& cells() const { return cells_; }
    QScrollArea* tblviewMoreApps() const { return list_; }
    QLabel* lblNot() const { return lblNot_; }
    /// Shown in the list when the configuration lists no apps.
    QLabel* emptyState() const { return emptyState_; }
    RemoteConfig& remoteConfig() { return remoteConfig_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fetched(Result<void> result);
    void showList(const std::vector<OtherApp>& apps);
    void showNothing();

    AppServices services_;
    WebImageLoader& images_;
    RemoteConfig remoteConfig_;
    NavigationBar* navigationBar_;
    QScrollArea* list_;
    QVBoxLayout* rows_;
    QLabel* lblNot_;
    QLabel* emptyState_ = nullptr;
    std::vector<OtherApp> arr_;
    std::vector<MoreAppsCell*> cells_;
    OtherApp dic_;
    bool loaded_ = false;
};

} // namespace qm
