#pragma once

#include <QStyledItemDelegate>

namespace qm {

/// Paints a row of the stamp style list: the row's text in the row's font (StampStyleListModel::FontRole)
/// at the list's type size, a left inset, the check mark on the chosen row and a hairline under each row.
class StampStyleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit StampStyleDelegate(QObject* parent = nullptr);

    /// Row height, text size (points) and left inset, from the screen-size rules.
    void setMetrics(double rowHeight, double pointSize, double inset);
    /// The font a row's text is drawn in: the row's face at the list's size.
    QFont rowFont(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double rowHeight_ = 50;
    double pointSize_ = 15;
    double inset_ = 15;
};

} // namespace qm
