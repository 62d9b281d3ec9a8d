/*
 * Keeps a stack of screen widgets with slide animations, appearance hooks, Escape and edge-swipe
 * back navigation, and focus handling. push() and pop() change entries_ and emit topChanged at
 * once. They then either run their finishing step directly or hand it to slide(), whose animation
 * runs it when done. The finishing step hides the covered screen or deletes the popped one, and
 * calls arrived() only if that screen is still on top. QPointer guards in entries_ and in the
 * callbacks cope with screens deleted in the meantime.
 */
#include "ui/navigation_stack.h"

#include "platform/screen_metrics.h"
#include "ui/screen.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QShortcut>

namespace qm {

namespace {

Screen* asScreen(QWidget* widget) {
    return qobject_cast<Screen*>(widget);
}

} // namespace

bool focusFirstControl(QWidget* screen) {
    if (!screen)
        return false;
    // The walk follows the focus chain from the screen and stops when the chain leads back to it.
    // It takes the first descendant that is visible within the screen, enabled and accepts tab
    // focus.
    for (QWidget* w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
        if (screen->isAncestorOf(w) && w->isVisibleTo(screen) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

NavigationStack::NavigationStack(const ScreenRegistry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape fires only while the focus is in the stack or one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { goBack(); });
    // The edge swipe starts on whichever child is under the pointer, so the stack watches the
    // application's mouse events and keeps only those inside itself.
    qApp->installEventFilter(this);
}

NavigationStack::~NavigationStack() {
    // Removing the filter stops the application from calling eventFilter on a stack being
    // destroyed.
    qApp->removeEventFilter(this);
}

QWidget* NavigationStack::push(std::unique_ptr<QWidget> screen, const std::string& identifier,
                               bool animated) {
    QWidget* below = top();
    // The hooks run in order: the leaving screen's viewWillDisappear before the arriving one's
    // viewWillAppear.
    if (Screen* leaving = asScreen(below))
        leaving->viewWillDisappear();
    QWidget* added = screen.release();
    added->setParent(this);
    // The frame is set before the screen is shown, so it never appears at a wrong size.
    added->setGeometry(frameFor(added));
    entries_.push_back({identifier, added});
    if (Screen* arriving = asScreen(added))
        arriving->viewWillAppear();
    added->show();
    added->raise();
    QPointer<QWidget> covered = below;
    QPointer<QWidget> pushed = added;
    // The callback may run after the animation, by which time either screen can be gone or another
    // push or pop can have changed the top. The covered screen is hidden only if it is not on top
    // again, and arrived() runs only if the pushed screen is still on top.
    auto finish = [this, covered, pushed] {
        if (covered && covered != top())
            covered->hide();
        if (pushed && pushed == top())
            arrived(pushed);
    };
    emit topChanged(added);
    // The first screen has nothing below it, so it never slides. Otherwise the new screen moves
    // from x = width(), just off the right edge, to its frame position.
    if (animated && below)
        slide(added, QPoint(width(), 0), added->pos(), finish);
    else
        finish();
    return added;
}

Result<QWidget*> NavigationStack::push(const std::string& identifier, bool animated,
                                       const std::function<void(QWidget*)>& configure) {
    auto screen = registry_.create(identifier);
    if (!screen)
        return std::unexpected(screen.error());
    // configure runs before the push, so its properties are set before viewWillAppear.
    if (configure)
        configure(screen->get());
    return push(std::move(*screen), identifier, animated);
}

bool NavigationStack::pop(bool animated) {
    // The bottom screen stays: with fewer than two entries nothing is popped.
    if (entries_.size() < 2)
        return false;
    QPointer<QWidget> leaving = entries_.back().screen;
    entries_.pop_back();
    if (Screen* screen = asScreen(leaving))
        screen->viewWillDisappear();
    QWidget* uncovered = top();
    if (uncovered) {
        uncovered->setGeometry(frameFor(uncovered));
        if (Screen* screen = asScreen(uncovered))
            screen->viewWillAppear();
        uncovered->show();
    }
    QPointer<QWidget> next = uncovered;
    emit topChanged(uncovered);
    if (leaving && animated) {
        // The leaving screen stays above the uncovered one while it slides out, and is disabled so
        // it takes no input. It is deleted once the slide ends.
        leaving->raise();
        leaving->setEnabled(false);
        slide(leaving, leaving->pos(), QPoint(width(), 0), [this, leaving, next] {
            if (leaving)
                leaving->deleteLater();
            if (next && next == top())
                arrived(next);
        });
    } else {
        // leaving can already be null if the screen was deleted elsewhere.
        if (leaving) {
            leaving->hide();
            leaving->deleteLater();
        }
        if (next)
            arrived(next);
    }
    return true;
}

bool NavigationStack::goBack() {
    if (entries_.size() < 2)
        return false;
    // A Screen handles its own back action, which may do more than pop; other widgets are simply
    // popped.
    if (Screen* screen = asScreen(top()))
        screen->goBack();
    else
        pop(true);
    return true;
}

QRect NavigationStack::frameFor(const QWidget* screen) const {
    const auto* s = qobject_cast<const Screen*>(screen);
    const int column = static_cast<int>(ScreenMetrics::maximumWidth);
    // A screen fills the stack when it asks to fill the window or when the stack is no wider than
    // the column.
    if ((s && s->fillsWindow()) || width() <= column)
        return rect();
    // For example, a 600 column in a 1000-wide stack starts at x = 200.
    return {(width() - column) / 2, 0, column, height()};
}

void NavigationStack::arrived(QWidget* screen) {
    if (Screen* s = asScreen(screen))
        s->viewDidAppear();
    // The focus moves only when the stack is visible and the focus is not already inside the new
    // top screen.
    if (isVisible() && !screen->isAncestorOf(QApplication::focusWidget()))
        focusFirstControl(screen);
}

QWidget* NavigationStack::top() const {
    return entries_.empty() ? nullptr : entries_.back().screen.data();
}

std::string NavigationStack::topIdentifier() const {
    return entries_.empty() ? std::string() : entries_.back().identifier;
}

std::vector<std::string> NavigationStack::identifiers() const {
    std::vector<std::string> result;
    for (const Entry& entry : entries_)
        result.push_back(entry.identifier);
    return result;
}

void NavigationStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every entry is re-framed, including the hidden ones below the top.
    for (const Entry& entry : entries_) {
        if (entry.screen)
            entry.screen->setGeometry(frameFor(entry.screen));
    }
}

bool NavigationStack::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees every application event, so it keeps only those on the stack or its
    // descendants, and none while the stack is disabled.
    if (!widget || (widget != this && !isAncestorOf(widget)) || !isEnabled())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The watched widget can be any child, so the global position is mapped into the stack's own
    // coordinates.
    const QPoint at = mapFromGlobal(mouse->globalPosition().toPoint());
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && at.x() < edgeWidth && entries_.size() >= 2 &&
            (!asScreen(top()) || asScreen(top())->edgeSwipeEnabled())) {
            swipeStart_ = at;
            return true; // the gesture owns the drag; the control under the edge does not see it
        }
        return false;
    case QEvent::MouseMove:
        // While a swipe is under way, every move is swallowed so the controls below do not drag.
        return swipeStart_.x() >= 0;
    default: {
        if (swipeStart_.x() < 0)
            return false;
        const QPoint start = swipeStart_;
        swipeStart_ = {-1, -1};
        const QPoint moved = at - start;
        // The release goes back only if the pointer moved at least swipeDistance to the right and
        // more across than up or down. For example, (100, 30) goes back, while (100, 120) and (60,
        // 0) do not. The release is consumed either way.
        if (moved.x() >= swipeDistance && std::abs(moved.y()) < moved.x())
            goBack();
        return true;
    }
    }
}

void NavigationStack::slide(QWidget* screen, QPoint from, QPoint to, std::function<void()> finished) {
    // The animation is parented to the screen, so it dies with it, and it deletes itself once
    // stopped. The stack is the connection's context, so finished is never called on a destroyed
    // stack.
    auto* animation = new QPropertyAnimation(screen, "pos", screen);
    animation->setDuration(slideMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, this, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace qm
