#pragma once

#include "core/other_apps.h"

#include <QAbstractButton>

class QLabel;
class QPushButton;

namespace qm {

/// One row of the other-apps list (`cellMoreApss`): the icon (`imgview`), the name (`lblTitle`), the
/// description (`lblDesc`) and the install button (`btnInstall`, its tag the row). The row is a button
/// itself: a click, Return or the accessibility "Press" on it opens the app's link, as the install button
/// does.
class MoreAppsCell : public QAbstractButton {
    Q_OBJECT
public:
    MoreAppsCell(int row, const OtherApp& app, const QImage& placeholder, QWidget* parent = nullptr);

    QLabel* imgview() const { return image_; }
    QLabel* lblTitle() const { return title_; }
    QLabel* lblDesc() const { return description_; }
    QPushButton* btnInstall() const { return install_; }
    /// Shows `icon` (the loaded image, or the placeholder).
    void setIcon(const QImage& icon);
    const QImage& icon() const { return icon_; }
    /// Fonts and sizes for the current window (the screen-scaling rules).
    void applyMetrics();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage icon_;
    QLabel* image_;
    QLabel* title_;
    QLabel* description_;
    QPushButton* install_;
};

} // namespace qm
