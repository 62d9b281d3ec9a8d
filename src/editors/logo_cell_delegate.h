#pragma once

#include <QStyledItemDelegate>

namespace qm {

/// Paints one logo cell from the Theme: a rounded, light grey frame with a grey border, the logo fitted in
/// it, and a check badge in its corner when the item is checked (the chosen logo). Cells are `side` points
/// square.
class LogoCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogoCellDelegate(QObject* parent = nullptr);

    void setSide(int side) { side_ = side; }
    int side() const { return side_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int side_ = 64;
};

} // namespace qm
