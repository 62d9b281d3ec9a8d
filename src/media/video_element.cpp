/*
 * Maps an overlay's preview rectangle, in points with a top-left origin, to pixels of the
 * displayed video with a bottom-left origin, scaling each axis separately.
 */
#include "media/video_element.h"

namespace qm {

QRectF videoElementFrame(const QRectF& previewFrame, const QSizeF& previewSize, const QSizeF& videoSize) {
    if (previewSize.width() <= 0 || previewSize.height() <= 0)
        return {};
    const double wm = videoSize.width() / previewSize.width();
    const double hm = videoSize.height() / previewSize.height();
    double x = previewFrame.x() * wm;
    double width = previewFrame.width() * wm;
    double height = previewFrame.height() * hm;
    // With a 1920-pixel video in a 390-point preview, wm ≈ 4.92 and widest ≈ 1821.5, so a 1900 ×
    // 950 frame becomes 1821.5 × 910.8.
    const double widest = videoSize.width() - 20 * wm;
    if (width >= widest && width > 0) {
        height = widest / (width / height);
        width = widest;
    }
    if (x < 0)
        x = 0;
    const double y = (previewSize.height() - previewFrame.y() - previewFrame.height()) * hm;
    return QRectF(x, y, width, height);
}

} // namespace qm
