#pragma once

#include "editors/checked_list_model.h"

#include <QImage>

#include <vector>

namespace qm {

/// The items of one logo collection: each a picture (shown as it is given: the built-in logos arrive
/// tinted, the user's own untouched), its name for screen readers, and the check mark on the chosen one.
class LogoGridModel : public CheckedListModel {
    Q_OBJECT
public:
    struct Item {
        QImage image;
        QString name;
    };

    explicit LogoGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

} // namespace qm
