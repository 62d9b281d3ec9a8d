#pragma once

#include <QWidget>

class QLabel;

namespace qm {

/// The position editor's position panel (`viewPosi`): for the stamp and for the date stamp a caption
/// (`lblPos`, `lblDatePos`) and a framed label with the element's position name (`lblPosWatermark`,
/// `lblDatePosWatermark`), updated while the element is dragged.
class PositionNamePanel : public QWidget {
    Q_OBJECT
public:
    explicit PositionNamePanel(QWidget* parent = nullptr);

    void setStampName(const QString& name);
    void setDateName(const QString& name);
    /// Hides the date stamp's caption and name.
    void setDateRowVisible(bool visible);
    /// Fonts and the names' frames for the screen's width: captions 17, names 15 (scaled).
    void applyMetrics();

    QLabel* stampName() const { return stampName_; }
    QLabel* dateName() const { return dateName_; }
    QLabel* stampCaption() const { return stampCaption_; }
    QLabel* dateCaption() const { return dateCaption_; }

private:
    QLabel* stampCaption_;
    QLabel* stampName_;
    QLabel* dateCaption_;
    QLabel* dateName_;
};

} // namespace qm
