#pragma once

#include <QStyledItemDelegate>

namespace qm {

/// Paints one row of an editor's list from the Theme: the text (in the item's foreground colour when it has
/// one), a check mark at the right end when the item is checked, a hairline under it, and a focus ring on
/// the current row while the list has the keyboard focus. Every row is `rowHeight` points high.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListRowDelegate(QObject* parent = nullptr);

    void setRowHeight(int height) { rowHeight_ = height; }
    void setTextFont(const QFont& font) { font_ = font; }
    /// Left inset of the text in points.
    void setTextInset(int inset) { inset_ = inset; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int rowHeight_ = 44;
    int inset_ = 16;
    QFont font_;
};

} // namespace qm
