#pragma once

#include <QAbstractListModel>
#include <QColor>

#include <vector>

namespace qm {

/// The swatches of a colour grid (the palette, the recent colours): each a colour with a name; one may be
/// marked as the current choice, and any may show the picker icon instead of being a choice. Screen
/// readers hear each swatch as its name and hexadecimal value, and the marked one as selected.
class SwatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ColorRole = Qt::UserRole + 1, MarkedRole, PickerRole };

    struct Swatch {
        QColor color;
        QString name;
        bool picker = false; ///< shows the picker icon; it opens the picker rather than being a colour
    };

    explicit SwatchModel(QObject* parent = nullptr);

    void setSwatches(std::vector<Swatch> swatches);
    const std::vector<Swatch>& swatches() const { return swatches_; }
    /// Marks `row` (a row outside the list, such as -1, marks none).
    void setMarked(int row);
    /// The marked row, or -1.
    int marked() const { return marked_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Swatch> swatches_;
    int marked_ = -1;
};

} // namespace qm
