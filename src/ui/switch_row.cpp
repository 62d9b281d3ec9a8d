#include "ui/switch_row.h"

#include "ui/theme.h"

#include <QPainter>

namespace qm {

namespace {

constexpr double kTrackWidth = 44;
constexpr double kTrackHeight = 26;

} // namespace

SwitchRow::SwitchRow(const QString& title, const QString& icon, QWidget* parent)
    : TableRow(title, icon, parent) {
    setCheckable(true);
    setAccessory(Accessory::None);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QRectF SwitchRow::switchRect() const {
    return {width() - Theme::margin - kTrackWidth, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

void SwitchRow::paintEvent(QPaintEvent* event) {
    TableRow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = switchRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accent() : Theme::separator());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Theme::surface());
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace qm
