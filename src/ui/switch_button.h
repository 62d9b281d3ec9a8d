#pragma once

#include <QAbstractButton>

namespace qm {

/// An on/off switch in the phone style: a rounded track (accent when on) with a white knob. A checkable
/// button, so click, Space and the accessibility "Toggle"/"Press" actions all flip it; give it an
/// accessible name.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qm
