/*
 * Keeps one checked row index and reports it through the check-state role, notifying views only
 * about rows whose check changed.
 */
#include "editors/checked_list_model.h"

namespace qm {

QVariant CheckedListModel::checkState(const QModelIndex& index) const {
    return index.row() == checked_ ? Qt::Checked : Qt::Unchecked;
}

Qt::ItemFlags CheckedListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

void CheckedListModel::setCheckedRow(int row) {
    if (row == checked_)
        return;
    const int old = checked_;
    checked_ = row;
    // Only the old and new rows are signalled; -1 or a row past rowCount() is skipped, so clearing
    // the check signals just the former row.
    for (int r : {old, row}) {
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r), index(r), {Qt::CheckStateRole});
    }
}

} // namespace qm
