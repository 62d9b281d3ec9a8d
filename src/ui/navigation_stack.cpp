#include "ui/navigation_stack.h"

#include <QEasingCurve>
#include <QPropertyAnimation>

namespace qm {

NavigationStack::NavigationStack(const ScreenRegistry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry) {}

QWidget* NavigationStack::push(std::unique_ptr<QWidget> screen, const std::string& identifier,
                               bool animated) {
    QWidget* below = top();
    QWidget* added = screen.release();
    added->setParent(this);
    added->setGeometry(rect());
    entries_.push_back({identifier, added});
    added->show();
    added->raise();
    QPointer<QWidget> covered = below;
    auto hideCovered = [this, covered] {
        if (covered && covered != top())
            covered->hide();
    };
    if (animated && below)
        slide(added, QPoint(width(), 0), QPoint(0, 0), hideCovered);
    else
        hideCovered();
    emit topChanged(added);
    return added;
}

Result<QWidget*> NavigationStack::push(const std::string& identifier, bool animated) {
    auto screen = registry_.create(identifier);
    if (!screen)
        return std::unexpected(screen.error());
    return push(std::move(*screen), identifier, animated);
}

bool NavigationStack::pop(bool animated) {
    if (entries_.size() < 2)
        return false;
    QPointer<QWidget> leaving = entries_.back().screen;
    entries_.pop_back();
    QWidget* uncovered = top();
    if (uncovered) {
        uncovered->setGeometry(rect());
        uncovered->show();
    }
    if (leaving) {
        if (animated) {
            leaving->raise();
            slide(leaving, leaving->pos(), QPoint(width(), 0), [leaving] {
                if (leaving)
                    leaving->deleteLater();
            });
        } else {
            leaving->deleteLater();
        }
    }
    emit topChanged(uncovered);
    return true;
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
    for (const Entry& entry : entries_) {
        if (entry.screen)
            entry.screen->setGeometry(rect());
    }
}

void NavigationStack::slide(QWidget* screen, QPoint from, QPoint to, std::function<void()> finished) {
    auto* animation = new QPropertyAnimation(screen, "pos", screen);
    animation->setDuration(slideMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, this, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace qm
