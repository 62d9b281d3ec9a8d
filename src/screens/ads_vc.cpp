/*
 * Builds the launch screen's widgets and hands itself to the splash flow, which drives it through
 * the SplashScreen methods: setting the version text, running the activity indicator and lifting
 * the white cover. The cover is a child raised above the laid-out content and resized to the full
 * widget on every resize, so nothing beneath shows until hideWhiteCover. The constructor does not
 * start the flow; viewDidLoad does.
 */
#include "screens/ads_vc.h"

#include "ui/activity_indicator.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {

AdsVC::AdsVC(SplashServices services, QWidget* parent)
    : QWidget(parent), flow_(std::move(services)), versionLabel_(new QLabel(this)),
      viewWhite_(new QWidget(this)), activityIndicator_(new ActivityIndicator(this)) {
    setObjectName("AdsVC");
    setAttribute(Qt::WA_StyledBackground);

    auto* mark = new QLabel(this);
    mark->setObjectName("appMark");
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(96, 96);
    mark->setAccessibleName(QStringLiteral("Quillmark"));
    // Rendered in device pixels (56 points times the ratio, e.g. 112 pixels at ratio 2) and tagged
    // with that ratio, so the glyph shows 56 points wide and sharp.
    const qreal ratio = devicePixelRatioF();
    QImage glyph = TintedIcon::render(QStringLiteral("app_mark"), qRound(56 * ratio), Qt::white);
    glyph.setDevicePixelRatio(ratio);
    mark->setPixmap(QPixmap::fromImage(glyph));

    auto* name = new QLabel(QStringLiteral("Quillmark"), this);
    name->setObjectName("appName");
    name->setFont(Theme::font(Theme::Text::LargeTitle));
    name->setAlignment(Qt::AlignCenter);
    auto* tagline = new QLabel(tr("Credit on every shot"), this);
    tagline->setObjectName("appTagline");
    tagline->setFont(Theme::font(Theme::Text::Callout));
    tagline->setAlignment(Qt::AlignCenter);

    versionLabel_->setObjectName("versionLabel");
    versionLabel_->setAlignment(Qt::AlignCenter);
    versionLabel_->setFont(Theme::font(Theme::Text::Footnote));
    activityIndicator_->setObjectName("activityIndicator");
    activityIndicator_->setColor(Qt::white);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(Theme::margin, 0, Theme::margin, Theme::space(4));
    // Stretches of 3 above and 4 below place the group a little above the middle, with the version
    // label pinned at the bottom.
    layout->addStretch(3);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addSpacing(Theme::space(3));
    layout->addWidget(name);
    layout->addSpacing(Theme::space(1));
    layout->addWidget(tagline);
    layout->addSpacing(Theme::space(5));
    layout->addWidget(activityIndicator_, 0, Qt::AlignHCenter);
    layout->addStretch(4);
    layout->addWidget(versionLabel_);

    // Kept out of the layout: its geometry is set by hand here and in resizeEvent, and raise puts
    // it above the siblings created earlier.
    viewWhite_->setObjectName("viewWhite");
    viewWhite_->setAttribute(Qt::WA_StyledBackground);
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

// Stopping without hiding leaves the indicator visible but still.
void AdsVC::stopActivity(bool hide) {
    activityIndicator_->stopAnimating();
    if (hide)
        activityIndicator_->hide();
}

void AdsVC::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // rect() in the constructor is only the initial size, so the cover follows every later resize
    // here.
    viewWhite_->setGeometry(rect());
}

} // namespace qm
