/*
 * Paints a fixed-size checkable switch: a track filling the widget less 1 on each side, and a knob
 * that sits at the right end when checked. The focus outline uses the label colour.
 */
#include "ui/switch_button.h"

#include "ui/theme.h"

#include <QPainter>

namespace qm {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const {
    return {51, 31};
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    painter.setPen(hasFocus() ? QPen(Theme::label(), 2) : Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accent() : Theme::separator());
    // The opacity applies to everything drawn after it, so a disabled switch draws both its track
    // and its knob at half strength.
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, radius, radius);
    // The knob is 4 less than the track height and 2 in from the end. At 51 by 31 the track is 49
    // by 29 from x 1, and the 25 knob sits at x 3 off or 50 − 2 − 25 = 23 on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace qm
