/*
 * Draws the fixed 72-point shutter as a ring 4 wide, inset 3 from the edge, around an inner shape
 * chosen by the look. The ring is white, or the accent colour when focused. Pressing shrinks the
 * inner shape, and setLook repaints at once.
 */
#include "ui/shutter_button.h"

#include "ui/theme.h"

#include <QPainter>

namespace qm {

ShutterButton::ShutterButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ShutterButton::setLook(Look look) {
    look_ = look;
    update();
}

void ShutterButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.setPen(QPen(hasFocus() ? Theme::accent() : QColor(Qt::white), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(area);
    const QColor red = Theme::danger();
    painter.setPen(Qt::NoPen);
    // The ring area is 66 across, so the inner disc is 50 when idle and 44 while pressed.
    const qreal inset = isDown() ? 11 : 8;
    const QRectF inner = area.adjusted(inset, inset, -inset, -inset);
    switch (look_) {
    case Look::Photo:
        painter.setBrush(Qt::white);
        painter.drawEllipse(inner);
        break;
    case Look::Video:
        painter.setBrush(red);
        painter.drawEllipse(inner);
        break;
    case Look::Recording: {
        // The square is 45% of the inner width, so 22.5 points when idle (50 × 0.45), with rounded
        // corners of radius 4.
        const qreal side = inner.width() * 0.45;
        painter.setBrush(red);
        painter.drawRoundedRect(QRectF(inner.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 4,
                                4);
        break;
    }
    }
}

} // namespace qm
