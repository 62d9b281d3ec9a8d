/*
 * Draws one colour as a bordered circle centred in the widget and keeps the widget's accessible
 * description in step with it. setColor stores the colour, raises a description event only when
 * the text changed, then asks for a repaint. paintEvent draws through the static paintCircle,
 * which other views can call with circles of their own.
 */
#include "editors/swatch_view.h"

#include "ui/theme.h"

#include <QAccessible>
#include <QPainter>

namespace qm {

SwatchView::SwatchView(QWidget* parent) : QWidget(parent), color_(Qt::black) {}

void SwatchView::setColor(const QColor& color, const QString& description) {
    color_ = color;
    // Comparing first means that repeating the same description raises no accessibility event.
    if (accessibleDescription() != description) {
        setAccessibleDescription(description);
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QRectF SwatchView::circle() const {
    // One less than the shorter side leaves room for the 1-point border, which straddles the edge.
    // For a 40 × 30 widget the side is 29 and the circle is (5.5, 0.5, 29, 29).
    const double side = std::min(width(), height()) - 1.0;
    return {(width() - side) / 2.0, (height() - side) / 2.0, side, side};
}

void SwatchView::paintCircle(QPainter& painter, const QRectF& circle, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only a fully clear colour gets the surface fill and slash; a partly transparent colour is
    // painted as it is.
    painter.setBrush(color.alpha() == 0 ? Theme::surface() : color);
    painter.drawEllipse(circle);
    if (color.alpha() == 0) {
        // A clear colour: the empty swatch struck through.
        painter.setPen(QPen(Theme::danger(), 2, Qt::SolidLine, Qt::RoundCap));
        // For a 29-point circle the inset is about 6.4 points, so the slash ends inside the
        // circle.
        const double inset = circle.width() * 0.22;
        painter.drawLine(circle.bottomLeft() + QPointF(inset, -inset),
                         circle.topRight() + QPointF(-inset, inset));
    }
    // The border is drawn last, over the fill and the slash.
    painter.setPen(QPen(Theme::separator(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.restore();
}

void SwatchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCircle(painter, circle(), color_);
}

} // namespace qm
