/*
 * Draws an image stretched over its whole rect at an opacity clamped to 0–1, and ignores the mouse
 * so input reaches what lies below. nameStampPreview gives the stamp preview's widgets their
 * object and accessible names and starts both overlays hidden.
 */
#include "ui/overlay_image_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm {

OverlayImageView::OverlayImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OverlayImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void OverlayImageView::setFrame(const QRectF& frame) {
    // Each coordinate is rounded to the nearest integer, halves away from zero: an x of 10.5
    // becomes 11.
    setGeometry(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
}

void OverlayImageView::setOpacity(double opacity) {
    // Out-of-range values are pinned: 1.4 becomes 1.0 and -0.2 becomes 0.
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void OverlayImageView::paintEvent(QPaintEvent*) {
    // Nothing is painted for a null image or a zero opacity.
    if (image_.isNull() || opacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);
    // The image is scaled to the widget's rect without keeping its aspect ratio, so callers size
    // the frame to match.
    painter.drawImage(QRectF(rect()), image_);
}

void nameStampPreview(QWidget* backView, OverlayImageView* stamp, OverlayImageView* date) {
    backView->setObjectName("backView");
    backView->setAccessibleName(QObject::tr("Stamp preview"));
    stamp->setObjectName("imgViewStamp1");
    stamp->setAccessibleName(QObject::tr("Stamp"));
    date->setObjectName("imgViewDate");
    date->setAccessibleName(QObject::tr("Date stamp"));
    // Both overlays start hidden until something shows them.
    stamp->hide();
    date->hide();
}

} // namespace qm
