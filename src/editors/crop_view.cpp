/*
 * Widget for the crop step that shows the picture fitted inside the theme margin, with the crop
 * rectangle kept in picture pixels. `toView` and `toPicture` convert between the two through
 * `pictureRect` and one horizontal scale. A press records the grabbed handle, the point and the
 * rectangle at that moment, and each move rebuilds the result from those, so clamping never piles
 * up. Every change goes through `setCropRect`, which clips the rectangle to the picture, updates
 * the accessible size, repaints and emits `cropChanged`.
 */
#include "editors/crop_view.h"

#include "ui/fitted_rect.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {

namespace {

// The test is per axis, so the grab area is a square reaching kHandle each way from the corner.
constexpr double kHandle = 22; ///< how near a corner, in points, a press grabs it
constexpr double kHandleLength = 18;

QSizeF boundsOf(const QImage& image) {
    return QSizeF(image.size());
}

} // namespace

CropView::CropView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setObjectName("cropView");
    setAccessibleName(tr("Crop area"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(false);
    // The rectangle starts as the whole picture, with a free aspect.
    crop_ = CropGeometry::initial(boundsOf(image_), std::nullopt);
    describe();
}

void CropView::setAspect(std::optional<double> aspect) {
    aspect_ = aspect;
    // Freeing the aspect keeps the current rectangle as it is.
    if (aspect_)
        setCropRect(CropGeometry::fitted(crop_, *aspect_));
}

void CropView::setCropRect(const QRectF& rect) {
    // Emits on every call, even when the rectangle has not changed.
    crop_ = rect.intersected(QRectF(QPointF(0, 0), boundsOf(image_)));
    describe();
    update();
    emit cropChanged(crop_);
}

QImage CropView::cropped() const {
    // toAlignedRect rounds outward to whole pixels; the intersection keeps the rounded edges
    // inside the image.
    return image_.copy(crop_.toAlignedRect().intersected(image_.rect()));
}

QImage CropView::croppedFrom(const QImage& full) const {
    if (image_.isNull() || full.isNull())
        return {};
    // Example: the view works on 1000×750 and `full` is 4000×3000, so sx = sy = 4 and a crop of
    // (100, 50, 200, 100) becomes (400, 200, 800, 400).
    const double sx = static_cast<double>(full.width()) / image_.width();
    const double sy = static_cast<double>(full.height()) / image_.height();
    const QRectF region(crop_.x() * sx, crop_.y() * sy, crop_.width() * sx, crop_.height() * sy);
    return full.copy(region.toAlignedRect().intersected(full.rect()));
}

QRectF CropView::pictureRect() const {
    const QRectF box = QRectF(rect()).adjusted(Theme::margin, Theme::margin, -Theme::margin, -Theme::margin);
    if (image_.isNull() || box.isEmpty())
        return {};
    return fittedRect(boundsOf(image_), box.size()).translated(box.topLeft());
}

QPointF CropView::toView(const QPointF& point) const {
    const QRectF shown = pictureRect();
    if (image_.isNull() || shown.isEmpty())
        return {};
    const double scale = shown.width() / image_.width();
    // With no picture or no room this returns the default point, and so does `toPicture`.
    return shown.topLeft() + point * scale;
}

QPointF CropView::toPicture(const QPointF& point) const {
    const QRectF shown = pictureRect();
    if (image_.isNull() || shown.isEmpty())
        return {};
    const double scale = shown.width() / image_.width();
    return (point - shown.topLeft()) / scale;
}

QSize CropView::sizeHint() const {
    return {Theme::space(40), Theme::space(50)};
}

CropGeometry::Handle CropView::handleAt(const QPointF& point) const {
    const QRectF box(toView(crop_.topLeft()), toView(crop_.bottomRight()));
    using H = CropGeometry::Handle;
    // Corners are tested before the body and in this order, so a press near a corner resizes
    // rather than moves; on a tiny rectangle, where the grab squares overlap, the top-left corner
    // wins.
    const std::pair<QPointF, H> corners[] = {{box.topLeft(), H::TopLeft},
                                             {box.topRight(), H::TopRight},
                                             {box.bottomLeft(), H::BottomLeft},
                                             {box.bottomRight(), H::BottomRight}};
    for (const auto& [corner, handle] : corners) {
        if (std::abs(point.x() - corner.x()) <= kHandle && std::abs(point.y() - corner.y()) <= kHandle)
            return handle;
    }
    return box.contains(point) ? H::Move : H::None;
}

void CropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press outside the rectangle leaves None, and moves then do nothing; with mouse tracking
    // off, moves arrive only while a button is held.
    dragging_ = handleAt(event->position());
    dragStart_ = toPicture(event->position());
    dragRect_ = crop_;
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = toPicture(event->position());
    if (dragging_ == CropGeometry::Handle::Move) {
        // The offset from the press point is applied to the rectangle as it was at the press.
        setCropRect(CropGeometry::moved(dragRect_, at - dragStart_, boundsOf(image_)));
    } else if (dragging_ != CropGeometry::Handle::None) {
        setCropRect(CropGeometry::resized(dragRect_, dragging_, at, boundsOf(image_), aspect_, minimumSide));
    }
}

void CropView::mouseReleaseEvent(QMouseEvent*) {
    // A release of any button ends the drag.
    dragging_ = CropGeometry::Handle::None;
}

void CropView::keyPressEvent(QKeyEvent* event) {
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // One key press moves a fiftieth of the picture's longer side.
    step *= std::max(1.0, std::max(image_.width(), image_.height()) / 50.0);
    // With Shift the lower right corner is dragged by the step while the upper left stays.
    if (event->modifiers() & Qt::ShiftModifier)
        setCropRect(CropGeometry::resized(crop_, CropGeometry::Handle::BottomRight,
                                          crop_.bottomRight() + step, boundsOf(image_), aspect_,
                                          minimumSide));
    else
        setCropRect(CropGeometry::moved(crop_, step, boundsOf(image_)));
}

void CropView::describe() {
    const QString description = tr("%1 by %2 pixels").arg(qRound(crop_.width())).arg(qRound(crop_.height()));
    // The event is skipped when the rounded size is unchanged, so a move that keeps the size
    // announces nothing.
    if (accessibleDescription() == description)
        return;
    setAccessibleDescription(description);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void CropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Theme::ink());
    const QRectF shown = pictureRect();
    if (shown.isEmpty())
        return;
    painter.drawImage(shown, image_);
    const QRectF box(toView(crop_.topLeft()), toView(crop_.bottomRight()));
    QPainterPath outside;
    outside.addRect(shown);
    // The two nested rectangles fill by the odd-even rule, so only the picture outside the crop is
    // dimmed.
    outside.addRect(box);
    painter.fillPath(outside, Theme::scrim());
    painter.setPen(QPen(Theme::surface(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    // Thirds, as cameras show them.
    QColor thirds = Theme::surface();
    thirds.setAlphaF(0.45);
    painter.setPen(QPen(thirds, 0));
    for (int i = 1; i < 3; ++i) {
        painter.drawLine(QPointF(box.left() + box.width() * i / 3, box.top()),
                         QPointF(box.left() + box.width() * i / 3, box.bottom()));
        painter.drawLine(QPointF(box.left(), box.top() + box.height() * i / 3),
                         QPointF(box.right(), box.top() + box.height() * i / 3));
    }
    // The handles turn to the accent colour while the view has keyboard focus.
    painter.setPen(QPen(hasFocus() ? Theme::accent() : Theme::surface(), 4, Qt::SolidLine, Qt::SquareCap));
    // Handles shrink to half the rectangle's sides so the strokes from opposite corners never
    // cross.
    const double l = std::min({kHandleLength, box.width() / 2, box.height() / 2});
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        // Each stroke runs from its corner along the edge toward the rectangle's inside.
        const double dx = corner.x() == box.left() ? l : -l;
        const double dy = corner.y() == box.top() ? l : -l;
        painter.drawLine(corner, corner + QPointF(dx, 0));
        painter.drawLine(corner, corner + QPointF(0, dy));
    }
}

} // namespace qm
