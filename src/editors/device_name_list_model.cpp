/*
 * A read-only, flat list model over a fixed table of 41 names. The row number is the index the
 * editor stores; the check mark comes from CheckedListModel's checked row, which the editor sets.
 */
#include "editors/device_name_list_model.h"

namespace qm {

const std::array<const char*, 41>& DeviceNameListModel::names() {
    // The function-local static is built on the first call, and every call returns the same table.
    static const std::array<const char*, 41> list = {
        "iPhone 13",
        "iPhone 13 Pro ",
        "iPhone 13 Pro Max",
        "iPhone 13 mini",
        "iPhone 12",
        "iPhone 12 Pro ",
        "iPhone 12 Pro Max",
        "iPhone 12 mini",
        "iPhone 11 Pro Max",
        "iPhone 11 Pro",
        "iPhone 11",
        "iPhone XR",
        "iPhone XS Max",
        "iPhone XS",
        "iPhone X",
        "iPhone 8 Plus",
        "iPhone 8",
        "iPhone SE",
        "iPhone 7 Plus",
        "iPhone 7",
        "iPhone 6s Plus",
        "iPhone 6s",
        "iPhone 6 Plus",
        "iPhone 6",
        "iPhone 5s",
        "iPhone 5c",
        "iPhone 5",
        "iPhone 4s",
        "iPhone 4",
        "iPad Pro",
        "iPad Mini 4",
        "iPad Mini 3",
        "iPad Mini 2",
        "iPad Mini",
        "iPad 6",
        "iPad 5",
        "iPad Air 2",
        "iPad Air",
        "iPad 4",
        "iPad 3",
        "iPad 2",
    };
    return list;
}

DeviceNameListModel::DeviceNameListModel(QObject* parent) : CheckedListModel(parent) {}

int DeviceNameListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows, so the model stays a flat list.
    return parent.isValid() ? 0 : static_cast<int>(names().size());
}

QVariant DeviceNameListModel::data(const QModelIndex& index, int role) const {
    // Rows past the table give an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Display and accessible text are trimmed, so entries ending in a space show without it.
        return QString::fromUtf8(names()[static_cast<std::size_t>(index.row())]).trimmed();
    case Qt::CheckStateRole:
        return checkState(index);
    default:
        return {};
    }
}

} // namespace qm
