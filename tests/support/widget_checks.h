#pragma once

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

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

/// The controls of `screen` that take the keyboard (shown, Tab focus) but give assistive technology no name,
/// by object name; `checked` receives how many controls were looked at.
inline std::vector<std::string> unnamedControls(QWidget* screen, int& checked) {
    std::vector<std::string> unnamed;
    checked = 0;
    for (QWidget* widget : screen->findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(screen))
            continue;
        ++checked;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).isEmpty())
            unnamed.push_back(widget->objectName().toStdString());
    }
    return unnamed;
}

} // namespace qm::test
