#pragma once

#include "ui/table_row.h"

namespace qm {

/// A table row that is an on/off switch: the title at the left and a switch at the right end. Clicking
/// anywhere on the row, Space and the accessibility "Toggle" action flip it (`toggled` follows). It is a
/// checkable button, so assistive technology reads it as a check box with its title as the name.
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
