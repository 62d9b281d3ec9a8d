#pragma once

#include "media/overlay_painter.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

namespace qm {

/// One overlay to draw onto every frame of a video.
///
/// `image` is the overlay already rendered at its final pixel size, transparency baked in (any format; it is
/// used as premultiplied ARGB). `frame` is where it goes, in pixels of the video as displayed (its rotation
/// applied, see `videoSize`), with the origin at the bottom-left corner and y growing upwards: `frame.y()` is
/// the distance from the video's bottom edge to the overlay's bottom edge. The frame's edges are rounded to
/// whole pixels; when the image is within one pixel of that size it is drawn 1:1 at the rounded origin,
/// otherwise it is scaled into the rounded frame. Parts outside the video are clipped; a null image or an
/// empty frame draws nothing.
/// When `render` is set it is used instead of `image`: it is asked for the part of the overlay at the
/// rounded frame's size that lands on the video, and for nothing else.
struct VideoElement {
    QImage image;
    QRectF frame;
    OverlayPainter render = {};
};

/// Maps an overlay's frame in the preview to its frame in the video, as the home screen hands videos over.
///
/// `previewFrame` is the overlay view's frame in the preview container (points, origin top-left, y down),
/// `previewSize` the container's size in points, `videoSize` the video's display size in pixels. With
/// wm = video width / preview width and hm = video height / preview height, the frame is (x·wm, y·hm, w·wm,
/// h·hm); when that width reaches the video width less 20 preview points (20·wm) it is cut to that, the
/// height following at the same aspect ratio. A negative x becomes 0. The result's y is the view's distance
/// from the preview's bottom edge, (previewHeight − y − h)·hm, in the video's bottom-left origin. An empty
/// preview size gives an empty frame.
QRectF videoElementFrame(const QRectF& previewFrame, const QSizeF& previewSize, const QSizeF& videoSize);

} // namespace qm
