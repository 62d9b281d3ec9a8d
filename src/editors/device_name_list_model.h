#pragma once

#include "editors/checked_list_model.h"

#include <array>

namespace qm {

/// The fixed list of device names a user can pick for the device line (41 rows; "iPhone 13 Pro " and
/// "iPhone 12 Pro " end in a space), with a check mark on the chosen row while the list is in use.
class DeviceNameListModel : public CheckedListModel {
    Q_OBJECT
public:
    static const std::array<const char*, 41>& names();

    explicit DeviceNameListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace qm
