/*
 * Draws a spinner of twelve round-capped spokes around the widget's centre. A timer moves a step
 * counter on every 80 ms and repaints, and paintEvent turns that counter into an opacity for each
 * spoke. The widget's size comes from scale_ through sizeHint and is fixed again whenever the
 * scale changes.
 */
#include "ui/activity_indicator.h"

#include <QPainter>

#include <cmath>

namespace qm {

namespace {
constexpr int spokes = 12;
constexpr int stepMilliseconds = 80;
} // namespace

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    timer_.setInterval(stepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wrapping at 12 keeps step_ in 0..11, the index of the spoke drawn opaque.
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void ActivityIndicator::startAnimating() {
    timer_.start();
}

void ActivityIndicator::stopAnimating() {
    timer_.stop();
    update();
}

void ActivityIndicator::setScale(double scale) {
    if (scale <= 0)
        return;
    scale_ = scale;
    // The size is fixed again here because a fixed-size widget does not pick up a new sizeHint by
    // itself.
    setFixedSize(sizeHint());
}

void ActivityIndicator::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ActivityIndicator::sizeHint() const {
    // For example, scale 1.5 gives lround(20 × 1.5) = 30, a 30-point square.
    const int side = static_cast<int>(std::lround(baseSide * scale_));
    return {side, side};
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(color_);
    pen.setWidthF(side * 0.09);
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The leading spoke is opaque and the ones behind it fade; a stopped indicator shows them all dim.
        const int behind = (step_ - spoke + spokes) % spokes;
        QColor color = color_;
        color.setAlphaF(isAnimating() ? 1.0 - 0.75 * behind / spokes : 0.5);
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / spokes);
        // Each spoke runs from 25% to 45% of the side out from the centre, drawn pointing up and
        // then turned by the rotation.
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

} // namespace qm
