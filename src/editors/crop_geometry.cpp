/*
 * Pure rectangle arithmetic for the crop step, in picture pixels and without state. `initial`
 * gives the starting rectangle, `moved` shifts a rectangle and stops it at the edges, `resized`
 * keeps the corner opposite the dragged one fixed and clamps to the room left, and `fitted`
 * shrinks a rectangle to an aspect about its centre. The caller passes the rectangle to start from
 * each time; CropView passes the one it recorded at the press.
 */
#include "editors/crop_geometry.h"

#include <algorithm>

namespace qm {

QRectF CropGeometry::initial(const QSizeF& bounds, std::optional<double> aspect) {
    const QRectF whole(QPointF(0, 0), bounds);
    // Example: bounds 400×300 with aspect 1 gives 300×300 at x 50, y 0.
    return aspect ? fitted(whole, *aspect) : whole;
}

QRectF CropGeometry::moved(const QRectF& rect, const QPointF& delta, const QSizeF& bounds) {
    // The max(0, …) keeps std::clamp's lower bound at or below its upper bound when the rectangle
    // is wider or taller than the picture. Example: bounds width 400, rect x 350 and width 100,
    // delta +80 stops at x 300.
    const double x = std::clamp(rect.x() + delta.x(), 0.0, std::max(0.0, bounds.width() - rect.width()));
    const double y = std::clamp(rect.y() + delta.y(), 0.0, std::max(0.0, bounds.height() - rect.height()));
    return {x, y, rect.width(), rect.height()};
}

QRectF CropGeometry::resized(const QRectF& rect, Handle handle, const QPointF& to, const QSizeF& bounds,
                             std::optional<double> aspect, double minimum) {
    if (handle == Handle::None || handle == Handle::Move)
        return rect;
    const bool left = handle == Handle::TopLeft || handle == Handle::BottomLeft;
    const bool top = handle == Handle::TopLeft || handle == Handle::TopRight;
    // The anchor is the corner opposite the handle, and it never moves.
    const QPointF anchor(left ? rect.right() : rect.left(), top ? rect.bottom() : rect.top());
    // Room from the fixed corner to the picture's edge in the dragged direction.
    const double roomX = left ? anchor.x() : bounds.width() - anchor.x();
    const double roomY = top ? anchor.y() : bounds.height() - anchor.y();
    // Capping the minimum at the room keeps the clamp's bounds in order; a side with less room
    // than `minimum` becomes exactly the room.
    const double minW = std::min(minimum, roomX);
    const double minH = std::min(minimum, roomY);
    // A drag past the anchor gives a negative length, which is clamped up to the minimum, so the
    // rectangle never turns inside out.
    double w = std::clamp(left ? anchor.x() - to.x() : to.x() - anchor.x(), minW, roomX);
    double h = std::clamp(top ? anchor.y() - to.y() : to.y() - anchor.y(), minH, roomY);
    if (aspect && *aspect > 0) {
        const double a = *aspect;
        // The drag's larger side leads; then both shrink together until they fit the room.
        w = std::max(w, h * a);
        w = std::min({w, roomX, roomY * a});
        // The floor is whichever of minimum or minimum×a keeps both sides at least `minimum`,
        // capped by the room. Example: a 2, w 100, h 80, room 300×100: w becomes 160, stays within
        // min(300, 200), floor 32, so the result is 160×80.
        w = std::max(w, std::min(std::max(minimum, minimum * a), std::min(roomX, roomY * a)));
        h = w / a;
    }
    return {left ? anchor.x() - w : anchor.x(), top ? anchor.y() - h : anchor.y(), w, h};
}

QRectF CropGeometry::fitted(const QRectF& rect, double aspect) {
    // The negated test also sends NaN to the unchanged rectangle.
    if (!(aspect > 0))
        return rect;
    // Example: rect 400×300 with aspect 1 tries 400×400, which is too tall, so it becomes 300×300.
    QSizeF size(rect.width(), rect.width() / aspect);
    if (size.height() > rect.height())
        size = QSizeF(rect.height() * aspect, rect.height());
    return {rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
            size.height()};
}

} // namespace qm
