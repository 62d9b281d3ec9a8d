#pragma once

#include <QAbstractListModel>

namespace qm {

class PrefixList;

/// The rows of a prefix list panel: one per entry, the chosen entry in red (and described as chosen to
/// screen readers).
class PrefixListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PrefixListModel(const PrefixList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// Shows the list as it is now.
    void reload();

private:
    const PrefixList& list_;
};

} // namespace qm
