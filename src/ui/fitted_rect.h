#pragma once

#include <QRectF>
#include <QSizeF>

namespace qm {

/// `shown` centred in a box of `box`: where a photo or a video frame of that displayed size is drawn.
inline QRectF centredRect(const QSizeF& shown, const QSizeF& box) {
    return {(box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

/// An image of `image` pixels fitted into `box`, aspect kept, centred.
inline QRectF fittedRect(const QSizeF& image, const QSizeF& box) {
    return centredRect(image.scaled(box, Qt::KeepAspectRatio), box);
}

} // namespace qm
