/*
 * The screen sends the configured privacy address to the desktop browser the first time it
 * appears, then shows a page that says so, with a button to open it again. viewWillAppear does its
 * work once, guarded by loaded_, and checks the connectivity service first. Offline, it shows
 * lblnot_ and stores no address. Online, it stores the address in strUrl_ and calls openPage.
 * openPage swaps lblnot_ for page_ only when the opener accepts the address. resizeEvent
 * recomputes the bar height and the fonts from the current screen scaling.
 */
#include "screens/privacy_policy_view_controller.h"

#include "platform/app_config.h"
#include "platform/console.h"
#include "platform/url_opener.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

PrivacyPolicyViewController::PrivacyPolicyViewController(AppServices services, Presenter& presenter,
                                                         QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(QStringLiteral("Privacy Policy"), true, this)),
      page_(new QWidget(this)),
      pageText_(new QLabel(tr("The privacy policy opens in your web browser."), page_)),
      openButton_(new QPushButton(tr("Open Again"), page_)),
      lblnot_(new QLabel(tr("No internet connection.\nConnect and open the privacy policy again."), this)) {
    setObjectName("privacyPolicyViewController");
    page_->setObjectName("webView");
    pageText_->setObjectName("lblPage");
    pageText_->setAlignment(Qt::AlignCenter);
    pageText_->setWordWrap(true);
    openButton_->setObjectName("btnOpen");
    openButton_->setProperty("kind", "primary");
    openButton_->setAccessibleName(tr("Open the privacy policy again"));
    lblnot_->setObjectName("lblnot");
    lblnot_->setAlignment(Qt::AlignCenter);
    lblnot_->setWordWrap(true);
    lblnot_->setProperty("role", "caption");

    auto* pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(Theme::space(4), 0, Theme::space(4), 0);
    pageLayout->setSpacing(Theme::space(2));
    pageLayout->addStretch(2);
    pageLayout->addWidget(pageText_);
    pageLayout->addWidget(openButton_);
    pageLayout->addStretch(3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addWidget(page_, 1);
    layout->addWidget(lblnot_, 1);
    // Both start hidden, so neither the page nor the offline notice shows until viewWillAppear
    // picks one.
    page_->hide();
    lblnot_->hide();
    connect(navigationBar_, &NavigationBar::backClicked, this, &PrivacyPolicyViewController::goBack);
    connect(openButton_, &QPushButton::clicked, this, &PrivacyPolicyViewController::openPage);
}

// The title label is looked up by object name inside the navigation bar, so this returns null if
// the bar has no child of that name.
QLabel* PrivacyPolicyViewController::lblNavigation() const {
    return navigationBar_->findChild<QLabel*>(QStringLiteral("navigationTitle"));
}

void PrivacyPolicyViewController::viewWillAppear() {
    // Later appearances, such as returning from another screen, do not send the page to the
    // browser again.
    if (loaded_)
        return;
    loaded_ = true;
    // A connectivity check that is not set counts as offline, so the page is never opened without
    // one.
    if (!services_.isConnected || !services_.isConnected()) {
        lblnot_->show();
        Console::print("No internet connection");
        return;
    }
    strUrl_ = QString::fromStdString(services_.config->privacyAddress);
    openPage();
}

void PrivacyPolicyViewController::openPage() {
    // When the opener refuses the address, the visible widgets stay as they were and only the
    // console records it.
    if (!openURLIfPossible(strUrl_.toStdString(), *services_.urls)) {
        Console::print("Privacy page address not usable: " + strUrl_.toStdString());
        return;
    }
    lblnot_->hide();
    page_->show();
}

void PrivacyPolicyViewController::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // These sizes are recomputed on every resize because the scaling follows the current screen.
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    pageText_->setFont(
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 13).pointSizeF()));
    lblnot_->setFont(
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 13).pointSizeF()));
}

} // namespace qm
