#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace qm {

/// The rectangle of the crop step, in the picture's own pixels: where it starts, how a drag moves it or
/// one of its corners, and how a fixed aspect (width ÷ height) is kept. Every result lies inside the
/// picture and is at least `minimum` pixels on each side (or the whole picture when that is smaller).
class CropGeometry {
public:
    enum class Handle { None, Move, TopLeft, TopRight, BottomLeft, BottomRight };

    /// The largest rectangle of `aspect` centred in a picture of `bounds`; the whole picture when free.
    static QRectF initial(const QSizeF& bounds, std::optional<double> aspect);
    /// `rect` shifted by `delta`, stopped at the picture's edges (its size never changes).
    static QRectF moved(const QRectF& rect, const QPointF& delta, const QSizeF& bounds);
    /// `rect` with the corner `handle` dragged to `to` while the opposite corner stays: clamped to the
    /// picture, never turned inside out, at least `minimum` on each side and of `aspect` when fixed.
    /// Handle::Move and Handle::None return `rect`.
    static QRectF resized(const QRectF& rect, Handle handle, const QPointF& to, const QSizeF& bounds,
                          std::optional<double> aspect, double minimum);
    /// The largest rectangle of `aspect` inside `rect`, with the same centre (for switching to a fixed
    /// aspect).
    static QRectF fitted(const QRectF& rect, double aspect);
};

} // namespace qm
