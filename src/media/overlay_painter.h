#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>

namespace qm {

/// Draws a part of an overlay on demand. Called as `render(size, part)`, it returns the pixels of `part` of
/// the overlay drawn `size` pixels large (`part` in the overlay's own pixels, origin top-left, inside
/// QRect(QPoint(0, 0), size)), transparency baked in: a premultiplied ARGB image of `part`'s size. A
/// compositor asks only for what lands on the picture, so its memory follows the picture, not the overlay's
/// scale.
using OverlayPainter = std::function<QImage(QSize size, QRect part)>;

} // namespace qm
