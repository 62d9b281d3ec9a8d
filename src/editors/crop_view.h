#pragma once

#include "editors/crop_geometry.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace qm {

/// The crop step's picture with its crop rectangle: the picture fitted into the view, the parts outside the
/// rectangle dimmed, the rectangle's frame and four corner handles. Dragging inside the rectangle moves
/// it, dragging a corner resizes it (keeping the aspect when one is fixed). From the keyboard the arrow
/// keys move it and Shift with the arrows resizes it from its lower right corner. Screen readers hear the
/// size of the crop.
class CropView : public QWidget {
    Q_OBJECT
public:
    /// Smallest side of the crop, in the picture's pixels (or the picture's side when smaller).
    static constexpr double minimumSide = 16;

    explicit CropView(const QImage& image, QWidget* parent = nullptr);

    /// Fixes the aspect (width ÷ height) or frees it (nothing); a fixed aspect takes the largest rectangle
    /// of that shape inside the current one.
    void setAspect(std::optional<double> aspect);
    std::optional<double> aspect() const { return aspect_; }
    /// The rectangle in the picture's pixels.
    QRectF cropRect() const { return crop_; }
    void setCropRect(const QRectF& rect);
    /// The picture inside the rectangle (whole pixels).
    QImage cropped() const;
    /// The same region of `full`, a larger (or equal) copy of the picture shown: the crop rectangle scaled
    /// by the ratio of their sizes, so nothing is lost to the smaller copy the view works on.
    QImage croppedFrom(const QImage& full) const;
    /// Where the picture is drawn, in the view's coordinates.
    QRectF pictureRect() const;
    /// The view's point over picture pixel `point`, and back.
    QPointF toView(const QPointF& point) const;
    QPointF toPicture(const QPointF& point) const;

    QSize sizeHint() const override;

signals:
    void cropChanged(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CropGeometry::Handle handleAt(const QPointF& point) const;
    void describe();

    QImage image_;
    QRectF crop_;
    std::optional<double> aspect_;
    CropGeometry::Handle dragging_ = CropGeometry::Handle::None;
    QPointF dragStart_;
    QRectF dragRect_;
};

} // namespace qm
