#include "ui/placeholder_screen.h"

#include "platform/screen_metrics.h"
#include "ui/navigation_bar.h"
#include "ui/theme.h"

#include <QDynamicPropertyChangeEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

PlaceholderScreen::PlaceholderScreen(const std::string& identifier, const std::string& title,
                                     Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), identifier_(identifier),
      navigationBar_(new NavigationBar(QString::fromStdString(title), true, this)),
      titleLabel_(new QLabel(QString::fromStdString(title), this)), detail_(new QLabel(this)) {
    setObjectName(QString::fromStdString(identifier));
    // The bar height of the screen-size rules (88 points with a notch, 64 without), from the platform's
    // metrics: the kit does not link the stamp engine, where ScreenScaling lives.
    navigationBar_->setFixedHeight(ScreenMetrics::current().topInset > 20 ? 88 : 64);
    titleLabel_->setObjectName("titleLabel");
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Theme::font(Theme::Text::LargeTitle));
    detail_->setObjectName("placeholderDetail");
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setProperty("role", "caption");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::space(1));
    layout->addWidget(navigationBar_);
    // The 2:3 stretches put the title and note a little above the middle: with 500 points of spare
    // height, 200 go above and 300 below.
    layout->addStretch(2);
    layout->addWidget(titleLabel_);
    layout->addWidget(detail_);
    layout->addStretch(3);
    detail_->setContentsMargins(Theme::space(4), 0, Theme::space(4), 0);
    connect(navigationBar_, &NavigationBar::backClicked, this, &PlaceholderScreen::goBack);
}

// The text is built here rather than in the constructor, because mode properties are set on the
// screen after it is made and before it is pushed.
void PlaceholderScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    QStringList modes;
    for (const QByteArray& name : dynamicPropertyNames()) {
        // Names starting with "_q_" are skipped. Every other dynamic property becomes "name:
        // value", so selectedTab set to 2 gives "selectedTab: 2". A value that does not convert to
        // a string shows as empty.
        if (name.startsWith("_q_"))
            continue;
        modes << QString::fromUtf8(name) + QStringLiteral(": ") + property(name.constData()).toString();
    }
    QString text =
        tr("This screen (%1) is coming in a later version.").arg(QString::fromStdString(identifier_));
    if (!modes.isEmpty())
        text += QLatin1Char('\n') + modes.join(QStringLiteral(", "));
    detail_->setText(text);
}

} // namespace qm
