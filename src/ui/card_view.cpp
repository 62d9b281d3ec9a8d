/*
 * Draws a rounded card with an optional soft shadow behind it. Each setter stores its value,
 * clamping the radius and the opacity, and calls update(), so the next paintEvent draws with the
 * new value.
 */
#include "ui/card_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qm {

CardView::CardView(QWidget* parent) : QWidget(parent) {}

void CardView::setCornerRadius(double radius) {
    cornerRadius_ = std::max(0.0, radius);
    update();
}

void CardView::setShadowOffsetWidth(double dx) {
    shadowOffset_.setX(dx);
    update();
}

void CardView::setShadowOffsetHeight(double dy) {
    shadowOffset_.setY(dy);
    update();
}

void CardView::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void CardView::setShadowOpacity(double opacity) {
    // Kept within 0..1, so each ring's alpha (opacity / 5) stays within 0..0.2.
    shadowOpacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void CardView::setFillColor(const QColor& color) {
    fill_ = color;
    update();
}

void CardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A positive offset shrinks the card on that side so that the shifted shadow still fits inside
    // the widget. For example, a 100×60 widget with offset (2, 2) draws the card at 98×58 and its
    // shadow at (2, 2). A negative offset shrinks nothing, so that shadow reaches past the top or
    // left edge.
    const QRectF box =
        QRectF(rect()).adjusted(0, 0, -std::max(0.0, shadowOffset_.x()), -std::max(0.0, shadowOffset_.y()));
    if (shadowOpacity_ > 0) {
        // A soft edge: a few widening rings of falling opacity around the offset outline.
        constexpr int rings = 4;
        for (int i = rings; i >= 0; --i) {
            QColor ring = shadowColor_;
            // All five rings share the alpha opacity / 5. Drawn from the widest ring (i = 4, grown
            // 3) to the unwidened one, they overlap most near the outline, so the shadow is
            // darkest there and fades outward.
            ring.setAlphaF(static_cast<float>(shadowOpacity_ / (rings + 1)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring);
            const double grow = i * 0.75;
            painter.drawRoundedRect(box.translated(shadowOffset_).adjusted(-grow, -grow, grow, grow),
                                    cornerRadius_ + grow, cornerRadius_ + grow);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(box, cornerRadius_, cornerRadius_);
}

} // namespace qm
