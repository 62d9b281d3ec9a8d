/*
 * Draws a switch over the base row's painting. Setting the Switch accessory makes the base keep
 * the trailing room clear and leaves the drawing to this class. The switch is 28 tall, vertically
 * centred, and ends Theme::margin from the right.
 */
#include "ui/switch_row.h"

#include "ui/theme.h"

#include <QPainter>

namespace qm {

namespace {

constexpr double kTrackHeight = 28;
constexpr double kKnobInset = 2;

} // namespace

SwitchRow::SwitchRow(const QString& title, const QString& icon, QWidget* parent)
    : TableRow(title, icon, parent) {
    setCheckable(true);
    setAccessory(Accessory::Switch);
}

QRectF SwitchRow::switchRect() const {
    // The track is centred vertically: in a 44-point row its top is (44 − 28) / 2 = 8.
    return {width() - Theme::margin - switchWidth, (height() - kTrackHeight) / 2.0, switchWidth,
            kTrackHeight};
}

void SwitchRow::paintEvent(QPaintEvent* event) {
    TableRow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = switchRect();
    const bool on = isChecked();
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? Theme::accent() : Theme::swatchEmpty());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 24 (28 − 2 × 2), 2 in from the left when off and 2 in from the right end when
    // on.
    const double knob = track.height() - 2 * kKnobInset;
    const double x = on ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    const QRectF knobRect(x, track.top() + kKnobInset, knob, knob);
    painter.setPen(QPen(Theme::separator(), 0));
    painter.setBrush(Theme::surface());
    painter.drawEllipse(knobRect);
}

} // namespace qm
