#pragma once

#include <QImage>
#include <QWidget>

namespace qm {

/// An overlay image view (`imgViewStamp1`, `imgViewDate`): shows its image scaled into its frame, drawn with
/// an opacity (1 by default; a screen that bakes the opacity into the image leaves it there). It lets mouse
/// events through to the picture under it.
class OverlayImageView : public QWidget {
    Q_OBJECT
public:
    explicit OverlayImageView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    /// Puts the view at `frame` (points in its parent), rounded to whole points.
    void setFrame(const QRectF& frame);
    const QImage& image() const { return image_; }
    /// 0 (invisible) to 1 (opaque).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    double opacity_ = 1;
};

/// Names a stamp preview's picture area and its overlay pair by their outlets (`backView`, `imgViewStamp1`,
/// `imgViewDate`) for tests and screen readers, and hides both overlays until they are placed.
void nameStampPreview(QWidget* backView, OverlayImageView* stamp, OverlayImageView* date);

} // namespace qm
