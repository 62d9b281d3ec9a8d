/*
 * Turns mouse and arrow-key events on the position preview into pan events that move the stamp and
 * date overlays. The constructor installs this object as an event filter on the preview and on
 * both overlay views. eventFilter sends key presses on a focused view to key(), and sends
 * left-button press, move and release on the preview to a drag of the overlay under the pointer.
 * Every step goes through pan(), which asks the element's PositionDrag for a new frame, moves the
 * view there and emits positionNamed with the drag's position name. Nothing happens until
 * setEnabled(true).
 */
#include "editors/position_drag_handler.h"

#include "platform/console.h"
#include "platform/screen_metrics.h"
#include "ui/overlay_image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace qm {

PositionDragHandler::PositionDragHandler(PositionPreview& preview, PositionDrag stamp, PositionDrag date,
                                         QObject* parent)
    : QObject(parent), preview_(preview), stamp_(std::move(stamp)), date_(std::move(date)) {
    // Both the preview and its views are filtered: mouse events arrive at the preview, and key
    // presses arrive at whichever overlay view has focus.
    preview_.installEventFilter(this);
    preview_.view(Element::Stamp)->installEventFilter(this);
    preview_.view(Element::Date)->installEventFilter(this);
}

void PositionDragHandler::setEnabled(bool enabled) {
    enabled_ = enabled;
    // With NoFocus the views cannot take keyboard focus, so arrow keys can move an overlay only
    // while the handler is enabled.
    for (const Element element : {Element::Stamp, Element::Date})
        preview_.view(element)->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

DragMetrics PositionDragHandler::metrics() const {
    const ScreenMetrics screen = ScreenMetrics::current();
    // The screen's size and the preview's size in points, passed to PositionDrag::handle with
    // every event.
    return {QSizeF(screen.width, screen.height), QSizeF(preview_.size())};
}

void PositionDragHandler::pan(Element element, PositionDrag::Phase phase, QPointF translation) {
    PositionDrag& state = drag(element);
    // handle turns the phase and translation into a new frame from the element's current one. The
    // preview stores that frame and moves the view; nothing is rendered.
    preview_.setFrame(element, state.handle(phase, preview_.frame(element), translation, metrics()));
    const QString name = QString::fromStdString(state.name());
    Console::print(state.name() + " " + std::to_string(state.horizontalOffset()) + " " +
                   std::to_string(state.verticalOffset()));
    preview_.view(element)->setAccessibleDescription(name);
    emit positionNamed(element, name);
}

bool PositionDragHandler::key(Element element, QEvent* event) {
    const auto* press = static_cast<QKeyEvent*>(event);
    // Shift moves ten points per press instead of one.
    const double step = press->modifiers() & Qt::ShiftModifier ? 10 : 1;
    QPointF by;
    switch (press->key()) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    default:
        return false;
    }
    // A key press is a whole gesture. Began carries the full step and Ended, with no movement,
    // closes it, so no gesture stays open between keys.
    pan(element, PositionDrag::Phase::Began, by);
    pan(element, PositionDrag::Phase::Ended, {});
    return true;
}

bool PositionDragHandler::eventFilter(QObject* watched, QEvent* event) {
    // While disabled, every event passes through untouched.
    if (!enabled_)
        return false;
    if (event->type() == QEvent::KeyPress) {
        for (const Element element : {Element::Stamp, Element::Date}) {
            if (watched == preview_.view(element))
                return key(element, event);
        }
        // Key presses on the preview itself are not consumed.
        return false;
    }
    if (watched != &preview_)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    // Cast once the type says it is one: the preview also gets paint, hover and other events.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The stamp wins where both overlays cover the point. A press on the bare picture leaves
        // dragging_ empty and is not consumed.
        dragging_ = preview_.elementAt(mouse->position());
        moved_ = false;
        // The global position is remembered so that each move reports only the delta since the
        // previous event.
        last_ = mouse->globalPosition();
        if (dragging_)
            preview_.view(*dragging_)->setFocus(Qt::MouseFocusReason);
        return dragging_.has_value();
    case QEvent::MouseMove: {
        if (!dragging_)
            return false;
        // The translation is taken in the window's points and reset with every event.
        const QPointF translation = mouse->globalPosition() - last_;
        last_ = mouse->globalPosition();
        // The first move after a press opens the gesture with Began and later moves use Changed.
        // For example, a press followed by moves of (3,0) and (2,1) gives Began(3,0), then
        // Changed(2,1).
        pan(*dragging_, moved_ ? PositionDrag::Phase::Changed : PositionDrag::Phase::Began, translation);
        moved_ = true;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!dragging_)
            return false;
        const Element element = *dragging_;
        dragging_.reset();
        // A press and release without movement sends no Ended, because no Began was sent. The
        // press still gave the overlay focus.
        if (moved_)
            pan(element, PositionDrag::Phase::Ended, {});
        return true;
    }
    default:
        return false;
    }
}

} // namespace qm
