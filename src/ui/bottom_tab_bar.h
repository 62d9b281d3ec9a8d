#pragma once

#include <QTabBar>

#include <vector>

namespace qm {

/// The phone-style bar at the bottom of the home screen: equal-width entries, each an icon above its label,
/// the current one in the accent colour with its selected icon, the others grey. A real tab bar underneath,
/// so screen readers see a page tab list and Left/Right move between entries.
class BottomTabBar : public QTabBar {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QString icon;         ///< icon of the entry when not selected
        QString selectedIcon; ///< icon of the entry when selected
    };

    explicit BottomTabBar(std::vector<Entry> entries, QWidget* parent = nullptr);

    /// Colour of the label and icon of entry `index` as painted.
    QColor entryColor(int index) const;
    /// The icon name entry `index` is painted with.
    QString entryIcon(int index) const;

    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Entry> entries_;
};

} // namespace qm
