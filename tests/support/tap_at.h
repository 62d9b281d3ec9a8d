#pragma once

#include <QTest>
#include <QWidget>

namespace qm::test {

/// Clicks `point` of `target` the way a real tap lands: on whatever widget of `target`'s window is
/// uppermost there, so a cover laid over `target` takes the click instead. Returns the widget hit.
inline QWidget* tapAt(QWidget* target, QPoint point) {
    QWidget* window = target->window();
    const QPoint at = target->mapTo(window, point);
    QWidget* hit = window->childAt(at);
    if (!hit)
        hit = window;
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
    return hit;
}

} // namespace qm::test
