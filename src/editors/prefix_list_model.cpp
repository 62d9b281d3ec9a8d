/*
 * Presents a PrefixList as a flat Qt list model that reads the list live on every query. The owner
 * calls reload after changing the list so that views drop their cached rows and sizes.
 */
#include "editors/prefix_list_model.h"

#include "editors/prefix_list.h"
#include "ui/theme.h"

namespace qm {

PrefixListModel::PrefixListModel(const PrefixList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

int PrefixListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for a child level, and a flat list has none.
    return parent.isValid() ? 0 : list_.size();
}

QVariant PrefixListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.size())
        return {};
    // Comparing with the list's index on every call lets the colour follow a choice once reload
    // has run.
    const bool chosen = index.row() == list_.selectedIndex();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return list_.entries()[static_cast<std::size_t>(index.row())];
    case Qt::ForegroundRole:
        return chosen ? Theme::danger() : Theme::label();
    case Qt::AccessibleDescriptionRole:
        return chosen ? tr("Chosen") : QString();
    default:
        return {};
    }
}

void PrefixListModel::reload() {
    // An empty reset pair is enough because the rows are read from the list on demand; it makes
    // views re-query the row count and every role.
    beginResetModel();
    endResetModel();
}

} // namespace qm
