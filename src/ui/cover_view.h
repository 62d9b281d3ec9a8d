#pragma once

#include <QWidget>

namespace qm {

/// A translucent cover in the screen's background colour laid over controls that are switched off: they
/// look disabled and clicks on them go nowhere. Its owner places it over them.
class CoverView : public QWidget {
    Q_OBJECT
public:
    explicit CoverView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace qm
