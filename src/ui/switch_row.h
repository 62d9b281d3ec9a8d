#pragma once

#include "ui/table_row.h"

namespace qm {

/// A table row that is an on/off switch: the title at the left and a switch at the right end. Checkable:
/// a click, Space or the accessibility "Toggle"/"Press" action flips it and emits `toggled`; screen readers
/// see a check box with its checked state.
class SwitchRow : public TableRow {
    Q_OBJECT
public:
    explicit SwitchRow(const QString& title, const QString& icon = {}, QWidget* parent = nullptr);

    /// Where the switch is drawn, in the row's coordinates.
    QRectF switchRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qm
