/*
 * Holds the swatches a SwatchGrid shows and which one is marked, and answers the view's roles from
 * them. setSwatches replaces the list and setMarked moves the mark, each telling the view which
 * rows changed.
 */
#include "editors/swatch_model.h"

namespace qm {

SwatchModel::SwatchModel(QObject* parent) : QAbstractListModel(parent) {}

void SwatchModel::setSwatches(std::vector<Swatch> swatches) {
    // With the same count the rows keep their indexes, so one dataChanged over the whole range
    // repaints without resetting the view or its current cell; a different count needs a full
    // reset.
    if (swatches.size() == swatches_.size()) {
        swatches_ = std::move(swatches);
        if (!swatches_.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    swatches_ = std::move(swatches);
    endResetModel();
}

void SwatchModel::setMarked(int row) {
    // Any row outside the model means none is marked (-1); marking the row already marked emits
    // nothing.
    if (row < 0 || row >= rowCount())
        row = -1;
    if (row == marked_)
        return;
    const int previous = marked_;
    marked_ = row;
    // Only the old and the new row are repainted; -1 is skipped.
    for (int changed : {previous, row}) {
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed));
    }
}

int SwatchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(swatches_.size());
}

QVariant SwatchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Swatch& swatch = swatches_[static_cast<std::size_t>(index.row())];
    const bool marked = index.row() == marked_;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return swatch.name;
    case Qt::AccessibleTextRole:
        // The picker is read by its name alone, a clear colour as the name plus ", clear", any
        // other as the name plus its uppercase hex, such as "Red, #FF0000".
        if (swatch.picker)
            return swatch.name;
        if (swatch.color.alpha() == 0)
            return swatch.name + tr(", clear");
        return swatch.name + QStringLiteral(", ") + swatch.color.name(QColor::HexRgb).toUpper();
    case Qt::AccessibleDescriptionRole:
        return marked ? tr("Selected") : QString();
    case ColorRole:
        return swatch.color;
    case MarkedRole:
        return marked;
    case PickerRole:
        return swatch.picker;
    default:
        return {};
    }
}

Qt::ItemFlags SwatchModel::flags(const QModelIndex& index) const {
    // Every valid swatch is enabled and selectable; SwatchGrid turns a selection into a pick.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace qm
