/*
 * Covers the whole parent window, paints a faint dark wash and centres a square panel that holds a
 * spinner and a label. showText sets the text, places the overlay, shows and raises it, and starts
 * the spinner. dismiss stops the spinner and hides the overlay. A filter on the window re-places
 * the overlay on each resize while it is visible.
 */
#include "ui/progress_overlay.h"

#include "ui/activity_indicator.h"
#include "ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {

ProgressOverlay::ProgressOverlay(QWidget* window)
    : QWidget(window), panel_(new QWidget(this)), indicator_(new ActivityIndicator(panel_)),
      label_(new QLabel(panel_)) {
    setObjectName("progressOverlay");
    panel_->setObjectName("progressPanel");
    panel_->setAttribute(Qt::WA_StyledBackground);
    label_->setObjectName("progressText");
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(Theme::font(Theme::Text::Callout));
    indicator_->setScale(1.6);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(Theme::space(3), Theme::space(3), Theme::space(3), Theme::space(2));
    layout->setSpacing(Theme::space(2));
    layout->addWidget(indicator_, 0, Qt::AlignHCenter);
    layout->addWidget(label_);
    window->installEventFilter(this);
    // The overlay starts hidden, and nothing shows until the first showText.
    hide();
}

void ProgressOverlay::showText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
    panel_->setAccessibleName(text);
    place();
    show();
    // Raising keeps the overlay above sibling widgets added after it, so it takes the clicks meant
    // for them.
    raise();
    indicator_->startAnimating();
}

void ProgressOverlay::dismiss() {
    indicator_->stopAnimating();
    hide();
}

QString ProgressOverlay::text() const {
    // A hidden overlay reports empty text even though the label keeps its last text.
    return isVisible() ? label_->text() : QString();
}

void ProgressOverlay::place() {
    setGeometry(parentWidget()->rect());
    panel_->adjustSize();
    // The panel is square and at least 120 on a side: a hint of 150 by 100 gives a 150 square.
    const int side = std::max({panel_->sizeHint().width(), panel_->sizeHint().height(), 120});
    panel_->resize(side, side);
    panel_->move((width() - side) / 2, (height() - side) / 2);
}

bool ProgressOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    // Returning false lets the window still handle its own resize.
    return false;
}

void ProgressOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

} // namespace qm
