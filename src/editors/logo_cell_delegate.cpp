/*
 * Draws each cell of the logo grids: a square frame centred in the cell, the item's picture fitted
 * inside it, a check badge and a focus ring. The view asks for cells of `side_`, which the owning
 * screen sets, but the frame follows the rectangle the view actually gives.
 */
#include "editors/logo_cell_delegate.h"

#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QPainter>

#include <algorithm>

namespace qm {

namespace {

constexpr int kGap = 4; ///< space around a cell's frame
constexpr int kBadge = 20;

} // namespace

LogoCellDelegate::LogoCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void LogoCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // A square of the cell's shorter side, centred: cells share out a row's spare width.
    const double square = std::min(option.rect.width(), option.rect.height()) - 2.0 * kGap;
    // For a 64 by 64 cell the square is 64 − 8 = 56. The half-point shift moves QRect's integer
    // centre, which sits on the low side of the true middle, towards that middle.
    const QRectF frame(QPointF(option.rect.center()) + QPointF(0.5, 0.5) - QPointF(square, square) / 2,
                       QSizeF(square, square));
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    painter->setPen(QPen(checked ? Theme::accent() : Theme::inactive(), checked ? 2 : 1));
    painter->setBrush(Theme::swatchEmpty());
    painter->drawRoundedRect(frame, 10, 10);

    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull()) {
        // The picture keeps its shape inside 72% of the frame, which leaves a margin around it; a
        // null picture leaves the frame empty.
        const QSizeF fitted = QSizeF(image.size()).scaled(frame.size() * 0.72, Qt::KeepAspectRatio);
        painter->drawImage(QRectF(frame.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted),
                           image);
    }
    if (checked) {
        // The badge overhangs the frame's top-right corner by 4 points in each direction.
        const QRectF badge(frame.right() - kBadge + 4, frame.top() - 4, kBadge, kBadge);
        painter->setPen(QPen(Theme::surface(), 1.5));
        painter->setBrush(Theme::accent());
        painter->drawEllipse(badge);
        const qreal ratio = painter->device()->devicePixelRatioF();
        QImage mark = TintedIcon::render(QStringLiteral("ic_check"), qRound(14 * ratio), Theme::surface());
        mark.setDevicePixelRatio(ratio);
        painter->drawImage(QRectF(badge.center() - QPointF(7, 7), QSizeF(14, 14)), mark);
    }
    // The dashed ring sits 2 points outside the frame, and only while the grid itself has the
    // keyboard focus.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(Theme::accent(), 2, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame.adjusted(-2, -2, 2, 2), 12, 12);
    }
    painter->restore();
}

QSize LogoCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {side_, side_};
}

} // namespace qm
