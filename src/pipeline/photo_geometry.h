#pragma once

#include <QRectF>
#include <QSizeF>

namespace qm {

/// The home screen's preview-to-photo geometry, as pure functions over plain numbers so that the GUI and the
/// command line compute the same frames. Preview values are in points, photo values in the photo's pixels
/// as displayed (orientation applied); every frame has its origin at the top-left corner, y growing down.

/// The size of the preview area that shows a photo of `photo` pixels on a window of `screen` points.
/// Landscape (height < width): the window's width, aspect kept. Portrait or square: four fifths of the
/// window's height, aspect kept, unless that is wider than the window, then the window's width. Photos
/// smaller than the window are scaled up by the same rule. Both sides of `photo` must be positive.
QSizeF fitPreviewSize(const QSizeF& screen, const QSizeF& photo);

/// How preview points map to photo pixels for one photo shown in one preview.
struct PhotoScale {
    QSizeF imageSize;        ///< the photo's displayed size in pixels
    double widthMultiplier;  ///< photo pixels per preview point, horizontally
    double heightMultiplier; ///< photo pixels per preview point, vertically
};

/// The scale between a `preview` of the given size and the `photo` shown in it.
PhotoScale photoScale(const QSizeF& photo, const QSizeF& preview);

/// The element frame, in photo pixels, of an overlay whose preview frame is `previewFrame`: each side scaled
/// by its multiplier; when the scaled width reaches the photo's width less 20 preview points, the width
/// becomes exactly that and the height follows the overlay's aspect, the origin staying where it was.
QRectF makeOverlayElement(const QRectF& previewFrame, const PhotoScale& scale);

/// The two corrections a photo element gets before compositing: a negative x becomes 0, and an element
/// reaching below the photo's last row is pulled up to end on it. A negative y and a right edge beyond the
/// photo stay as they are.
QRectF clampElementToPhoto(const QRectF& element, const QSizeF& photo);

/// The frame, in photo pixels, an overlay at `previewFrame` gets when compositing: `makeOverlayElement`, then
/// `clampElementToPhoto`.
QRectF photoElementFrame(const QRectF& previewFrame, const PhotoScale& scale);

} // namespace qm
