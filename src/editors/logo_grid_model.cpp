/*
 * Serves a flat list of logo items to the grids: the picture as decoration, the name for display,
 * screen readers and tooltips, and the check state kept by the base class.
 */
#include "editors/logo_grid_model.h"

namespace qm {

LogoGridModel::LogoGridModel(QObject* parent) : CheckedListModel(parent) {}

int LogoGridModel::rowCount(const QModelIndex& parent) const {
    // Child indices have no rows, which keeps the model a plain list.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant LogoGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Item& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DecorationRole:
        return item.image;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return item.name;
    case Qt::CheckStateRole:
        return checkState(index);
    default:
        return {};
    }
}

void LogoGridModel::setItems(std::vector<Item> items) {
    // A full reset: views drop their cells and ask for every row again.
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

} // namespace qm
