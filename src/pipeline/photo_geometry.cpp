/*
 * Pure functions that size the preview and map overlay frames from preview points to photo pixels.
 * photoScale supplies the multipliers, and photoElementFrame chains the mapping and the clamp.
 */
#include "pipeline/photo_geometry.h"

#include <algorithm>

namespace qm {

QSizeF fitPreviewSize(const QSizeF& screen, const QSizeF& photo) {
    const double w = photo.width();
    const double h = photo.height();
    const QSizeF fullWidth(screen.width(), h * screen.width() / w);
    if (h < w)
        return fullWidth;
    // For a 320×568 window, a 1000×2000 photo gets 227.2×454.4; a 3000×4000 photo would be 340.8
    // wide, which is too wide, so it gets 320×426.7.
    const double d = screen.height() * 4 / 5;
    const double c = w * d / h;
    return c <= screen.width() ? QSizeF(c, d) : fullWidth;
}

PhotoScale photoScale(const QSizeF& photo, const QSizeF& preview) {
    return {photo, photo.width() / preview.width(), photo.height() / preview.height()};
}

QRectF makeOverlayElement(const QRectF& previewFrame, const PhotoScale& scale) {
    const double wm = scale.widthMultiplier;
    const double hm = scale.heightMultiplier;
    QRectF element(previewFrame.x() * wm, previewFrame.y() * hm, previewFrame.width() * wm,
                   previewFrame.height() * hm);
    // With both multipliers at 10 on a 3200-pixel-wide photo, the limit is 3000, so a 3200×400
    // element becomes 3000×375.
    const double limit = scale.imageSize.width() - 20 * wm;
    if (element.width() >= limit && element.width() > 0) {
        const double ratio = element.width() / element.height();
        element.setSize({limit, limit / ratio});
    }
    return element;
}

QRectF clampElementToPhoto(const QRectF& element, const QSizeF& photo) {
    QRectF clamped = element;
    if (clamped.x() < 0)
        clamped.moveLeft(0);
    if (clamped.y() + clamped.height() > photo.height())
        clamped.moveTop(photo.height() - clamped.height());
    return clamped;
}

QRectF photoElementFrame(const QRectF& previewFrame, const PhotoScale& scale) {
    return clampElementToPhoto(makeOverlayElement(previewFrame, scale), scale.imageSize);
}

} // namespace qm
