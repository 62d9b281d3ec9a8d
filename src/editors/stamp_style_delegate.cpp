/*
 * Paints each row of the stamp style list from what the model gives: the row's font through
 * FontRole, its display text and its check state. The screen pushes the row height, type size and
 * left inset in through setMetrics, and paint and sizeHint only read those three values, so a
 * change shows at the next layout and repaint. Every row is the same height, whatever its text.
 */
#include "editors/stamp_style_delegate.h"

#include "editors/stamp_style_list_model.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QPainter>

#include <cmath>

namespace qm {

StampStyleDelegate::StampStyleDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void StampStyleDelegate::setMetrics(double rowHeight, double pointSize, double inset) {
    rowHeight_ = rowHeight;
    pointSize_ = pointSize;
    inset_ = inset;
}

// A row with no FontRole value falls back to the body font; either way the face is resized to
// pointSize_, so the size the model gives is ignored.
QFont StampStyleDelegate::rowFont(const QModelIndex& index) const {
    const QVariant font = index.data(StampStyleListModel::FontRole);
    return Theme::sized(font.isValid() ? font.value<QFont>() : Theme::font(Theme::Text::Body), pointSize_);
}

void StampStyleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    const QRectF rect = option.rect;
    // The focused row, not the checked one, gets the soft accent fill; the checked row is shown by
    // the mark and the accent text colour.
    const bool current = option.state & QStyle::State_HasFocus;
    painter->fillRect(rect, current ? Theme::accentSoft() : Theme::surface());
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const double icon = Theme::iconSize;
    const double right = rect.right() - Theme::margin;
    if (checked) {
        // The mark is rendered in device pixels: an icon size of 24 on a ratio of 2 gives a
        // 48-pixel image drawn into a 24-unit box.
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QImage mark = TintedIcon::render(QStringLiteral("ic_check"),
                                               static_cast<int>(std::lround(icon * ratio)), Theme::accent());
        painter->drawImage(QRectF(right - icon, rect.center().y() - icon / 2, icon, icon), mark);
    }
    // The text stops short of the mark's space on every row, checked or not, so the text does not
    // shift when the check moves.
    const QRectF text(rect.left() + inset_, rect.top(), right - icon - Theme::space(1) - rect.left() - inset_,
                      rect.height());
    painter->setFont(rowFont(index));
    painter->setPen(checked ? Theme::accent() : Theme::label());
    const QString elided = painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight,
                                                             static_cast<int>(text.width()));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elided);
    // A zero-width pen is a one-pixel cosmetic hairline; the half-unit offset centres it on the
    // row's last pixel row.
    painter->setPen(QPen(Theme::separator(), 0));
    painter->drawLine(QPointF(rect.left() + inset_, rect.bottom() - 0.5),
                      QPointF(rect.right(), rect.bottom() - 0.5));
    painter->restore();
}

// The width is whatever the view offers; the height is rowHeight_ rounded half away from zero, so
// 52.5 gives 53.
QSize StampStyleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), static_cast<int>(std::lround(rowHeight_))};
}

} // namespace qm
