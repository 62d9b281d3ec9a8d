#pragma once

#include "media/photo_stamper.h"
#include "platform/error.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

namespace qm {

/// An overlay ready to blend into a stored pixel grid: premultiplied ARGB pixels covering `rect` exactly,
/// `rect` inside the grid.
struct PlacedOverlay {
    QImage image;
    QRect rect;
};

/// Turns elements framed in displayed coordinates into overlays on the stored grid of `storedSize` pixels
/// shown with EXIF `orientation`: rounds the frames to whole pixels, scales images that do not fit their
/// frame, clips to the picture, and rotates or mirrors each image with the orientation. Elements that end up
/// with no visible pixel, or whose pixels there are all transparent, are left out; the order is kept.
/// Errors: InvalidArgument for a frame that is not finite.
Result<std::vector<PlacedOverlay>> placeOverlays(const std::vector<OverlayElement>& elements,
                                                 QSize storedSize, int orientation);

/// Whether `image` (premultiplied ARGB) has a pixel that is not fully transparent: an overlay without one
/// changes nothing it is blended onto.
bool hasVisiblePixel(const QImage& image);

/// The error of a stamp that would change no pixel of the picture at `path` (Unsupported, "… too small to
/// carry the stamp"): nothing is saved for it.
Error tooSmallForTheStamp(const std::string& path);

/// Blends `overlays` into `image` in order (premultiplied source over, see pixel_blend.h). `image` must be
/// RGB32, ARGB32, RGBX64 or RGBA64, and each overlay inside it.
void blendOverlays(QImage& image, const std::vector<PlacedOverlay>& overlays);

} // namespace qm
