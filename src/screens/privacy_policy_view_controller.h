#pragma once

#include "pipeline/app_services.h"
#include "ui/screen.h"

class QLabel;
class QPushButton;

namespace qm {

class NavigationBar;

/// The privacy policy page ("privacyPolicyViewController"). This build has no in-app web view, so the page
/// (the configured address) opens once in the desktop's browser when the screen loads, and the screen says
/// so, with a button to open it again. Offline, nothing is opened and `lblnot` says why.
class PrivacyPolicyViewController : public Screen {
    Q_OBJECT
public:
    PrivacyPolicyViewController(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewWillAppear() override;
    /// Hands the page to the browser again.
    void openPage();

    /// The address loaded (empty until loaded).
    const QString& strUrl() const { return strUrl_; }
    QLabel* lblNavigation() const;
    QLabel* lblnot() const { return lblnot_; }
    QWidget* webView() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppServices services_;
    NavigationBar* navigationBar_;
    QWidget* page_;
    QLabel* pageText_;
    QPushButton* openButton_;
    QLabel* lblnot_;
    QString strUrl_;
    bool loaded_ = false;
};

} // namespace qm
