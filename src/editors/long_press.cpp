/*
 * Turns presses on an item view into long-press recognitions, emitted through `recognized`. A left
 * press on the viewport queues a timed check on the main queue, tagged with a generation number.
 * Moving too far, releasing or double-clicking bumps the generation, so a pending check finds a
 * newer number and does nothing. A check that still finds the hold emits the item under the press
 * point and flags the hold, so its release is swallowed. On the view itself, Delete or Backspace
 * emit the current item at once.
 */
#include "editors/long_press.h"

#include "platform/main_queue.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace qm {

namespace {

// A finger or pointer that wanders further than this is dragging or scrolling, not holding.
constexpr int kAllowableMovement = 10;

} // namespace

LongPress::LongPress(QAbstractItemView* view, MainQueue& queue, int milliseconds)
    : QObject(view), view_(view), queue_(queue), milliseconds_(milliseconds) {
    // Mouse events arrive at the viewport and key events at the view, so both are filtered; the
    // `watched` test below tells them apart.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
}

bool LongPress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Delete && key->key() != Qt::Key_Backspace)
            return false;
        if (view_->currentIndex().isValid())
            emit recognized(view_->currentIndex());
        // Consumed even when there is no current item, so these keys never reach the view.
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        start_ = mouse->position().toPoint();
        holding_ = true;
        recognizedHold_ = false;
        // For example, press (1), release (2), press (3): the first press's check sees 3, not 1,
        // and returns.
        const unsigned generation = ++generation_;
        // The filter is a child of the view, so it can be destroyed before the delay ends; the
        // guard makes the check a no-op then.
        QPointer<LongPress> self = this;
        queue_.after(milliseconds_, [self, generation] {
            if (!self || !self->holding_ || self->generation_ != generation)
                return;
            self->recognizedHold_ = true;
            emit self->recognized(self->view_->indexAt(self->start_));
        });
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Manhattan distance: 6 right and 5 down is 11, more than 10, and cancels the hold.
        if (holding_ && (mouse->position().toPoint() - start_).manhattanLength() > kAllowableMovement) {
            holding_ = false;
            ++generation_;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        holding_ = false;
        ++generation_;
        // The release that ends a recognised press is not a tap on the item.
        const bool swallow = recognizedHold_;
        recognizedHold_ = false;
        return swallow;
    }
    default:
        return false;
    }
}

} // namespace qm
