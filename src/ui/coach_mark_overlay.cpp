/*
 * Builds an overlay that covers its parent window, dims it and holds a card with the hint text and
 * a button. The constructor lays out the card, watches the window for resizes, sizes and shows
 * itself and gives the button the focus. place() sizes the card to its text and positions it
 * relative to spotlight(), which paintEvent also uses to cut the hole. dismiss() is the only way
 * out: it hides the overlay, emits closed and deletes it later.
 */
#include "ui/coach_mark_overlay.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

CoachMarkOverlay::CoachMarkOverlay(QWidget* window, QWidget* target, const QString& text,
                                   const QString& buttonText)
    : QWidget(window), target_(target), card_(new QWidget(this)), text_(new QLabel(text, card_)),
      button_(new QPushButton(buttonText, card_)) {
    setObjectName("coachMark");
    card_->setObjectName("coachMarkCard");
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setAccessibleName(text);
    text_->setObjectName("coachMarkText");
    text_->setWordWrap(true);
    text_->setFont(Theme::font(Theme::Text::Callout));
    button_->setObjectName("coachMarkButton");
    button_->setProperty("kind", "primary");
    button_->setAccessibleName(buttonText);
    button_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(Theme::space(2), Theme::space(2), Theme::space(2), Theme::space(2));
    layout->setSpacing(Theme::space(2));
    layout->addWidget(text_);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &CoachMarkOverlay::dismiss);
    // The window's resize events reach eventFilter, which runs place() again so that the overlay
    // keeps covering the whole window.
    window->installEventFilter(this);
    // Sets the geometry before show(), so the overlay first appears already sized and placed.
    place();
    show();
    // Raised above sibling widgets, so it covers controls created before it.
    raise();
    button_->setFocus(Qt::OtherFocusReason);
    // Posts an Alert event for the card, so a screen reader announces the hint as it appears.
    QAccessibleEvent event(card_, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QRectF CoachMarkOverlay::spotlight() const {
    // target_ is a QPointer, so a deleted target reads as null. In that case, or while the target
    // is hidden, the empty rect means no cut-out and a vertically centred card.
    if (!target_ || !target_->isVisible())
        return {};
    // The target's origin is mapped into the window, which the overlay fills, so these are the
    // overlay's coordinates too.
    const QRect target(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
    // Around the target, kept inside the window so that its outline shows whole at an edge.
    return QRectF(target).adjusted(-Theme::space(1), -Theme::space(1), Theme::space(1), Theme::space(1)) &
           QRectF(parentWidget()->rect()).adjusted(2, 2, -2, -2);
}

void CoachMarkOverlay::place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    // At most 340 wide, and narrower only when the window minus its two margins is smaller.
    const int width = std::min(window->width() - 2 * Theme::margin, 340);
    card_->setFixedWidth(width);
    const QMargins margins = card_->layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // The height is built from the label's height for the inner width. The added space(2) is the
    // layout's spacing between the label and the button.
    card_->setFixedHeight(margins.top() + margins.bottom() + text_->heightForWidth(inner) + Theme::space(2) +
                          button_->sizeHint().height());
    // Above the target when there is room there, else below it; centred when there is no target.
    const QRectF spot = spotlight();
    int y = (height() - card_->height()) / 2;
    if (!spot.isEmpty()) {
        // The card's bottom is placed space(2) above the spot. If that would leave less than
        // space(2) at the top, the card goes space(2) below the spot instead.
        const int above = static_cast<int>(spot.top()) - Theme::space(2) - card_->height();
        y = above >= Theme::space(2) ? above : static_cast<int>(spot.bottom()) + Theme::space(2);
        // The card is kept at least space(2) from both edges. std::max keeps the upper bound no
        // lower than the lower one, as std::clamp requires, so in a very short window the card
        // sits at space(2).
        y = std::clamp(y, Theme::space(2),
                       std::max(Theme::space(2), height() - card_->height() - Theme::space(2)));
    }
    // After setFixedWidth the first term is zero, so the card ends up centred horizontally in the
    // window.
    card_->move((width - card_->width()) / 2 + (window->width() - width) / 2, y);
}

void CoachMarkOverlay::dismiss() {
    // Hides at once and emits closed while the object is still alive. Deletion waits for the event
    // loop, so a clicked handler that called this returns before the widget is freed.
    hide();
    emit closed();
    deleteLater();
}

bool CoachMarkOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Returns false so that the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return false;
}

void CoachMarkOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

void CoachMarkOverlay::mousePressEvent(QMouseEvent* event) {
    // The hint is modal: a tap beside the card does nothing underneath.
    event->accept();
}

// The rounded spot is subtracted from a path covering the whole overlay, so the scrim dims
// everything except the target. A 2-pixel white outline then rims the hole.
void CoachMarkOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.addRect(QRectF(rect()));
    const QRectF spot = spotlight();
    if (!spot.isEmpty()) {
        QPainterPath hole;
        hole.addRoundedRect(spot, Theme::radiusCard, Theme::radiusCard);
        dim = dim.subtracted(hole);
    }
    painter.fillPath(dim, Theme::scrim());
    if (!spot.isEmpty()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRoundedRect(spot, Theme::radiusCard, Theme::radiusCard);
    }
}

} // namespace qm
