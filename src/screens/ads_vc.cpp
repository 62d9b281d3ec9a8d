#include "screens/ads_vc.h"

#include "ui/activity_indicator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {

AdsVC::AdsVC(SplashServices services, QWidget* parent)
    : QWidget(parent), flow_(std::move(services)), versionLabel_(new QLabel(this)),
      viewWhite_(new QWidget(this)), activityIndicator_(new ActivityIndicator(this)) {
    setObjectName("AdsVC");
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
    background.setColor(QPalette::WindowText, Qt::white);
    setPalette(background);

    auto* name = new QLabel(QStringLiteral("Quillmark"), this);
    QFont nameFont = name->font();
    nameFont.setPointSize(32);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);

    versionLabel_->setObjectName("versionLabel");
    versionLabel_->setAlignment(Qt::AlignCenter);
    activityIndicator_->setObjectName("activityIndicator");

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(3);
    layout->addWidget(name);
    layout->addSpacing(24);
    layout->addWidget(activityIndicator_, 0, Qt::AlignHCenter);
    layout->addStretch(4);
    layout->addWidget(versionLabel_);
    layout->addSpacing(24);

    viewWhite_->setObjectName("viewWhite");
    viewWhite_->setAutoFillBackground(true);
    QPalette white = viewWhite_->palette();
    white.setColor(QPalette::Window, Qt::white);
    viewWhite_->setPalette(white);
    viewWhite_->setGeometry(rect());
    viewWhite_->raise();
}

void AdsVC::viewDidLoad() {
    flow_.run(*this);
}

void AdsVC::setVersionText(const std::string& text) {
    versionLabel_->setText(QString::fromStdString(text));
}

void AdsVC::hideWhiteCover() {
    viewWhite_->hide();
}

void AdsVC::startActivity(double scale) {
    activityIndicator_->setScale(scale);
    activityIndicator_->show();
    activityIndicator_->startAnimating();
}

void AdsVC::stopActivity(bool hide) {
    activityIndicator_->stopAnimating();
    if (hide)
        activityIndicator_->hide();
}

void AdsVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    viewWhite_->setGeometry(rect());
}

} // namespace qm
