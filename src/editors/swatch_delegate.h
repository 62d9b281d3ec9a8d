#pragma once

#include <QStyledItemDelegate>

namespace qm {

/// Paints a swatch of a SwatchModel as a circle with a hairline border, centred in its cell: the marked
/// swatch with an accent ring and a check mark, the picker swatch with the picker icon, a clear colour
/// with a red slash, and the current cell of a focused grid with a focus ring.
class SwatchDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// The circle of a swatch in a cell `cell`.
    static QRectF circleIn(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qm
