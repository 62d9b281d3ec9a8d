#pragma once

#include <QAbstractListModel>

namespace qm {

/// A list model with one checked row (the chosen one) or none. Its items are checkable, so screen readers
/// hear which row is chosen; the check changes only through setCheckedRow, never by toggling an item.
class CheckedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    /// Qt::Checked for the checked row, Qt::Unchecked for the others (for Qt::CheckStateRole).
    QVariant checkState(const QModelIndex& index) const;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The row with the check mark; -1 for none.
    void setCheckedRow(int row);
    int checkedRow() const { return checked_; }

private:
    int checked_ = -1;
};

} // namespace qm
