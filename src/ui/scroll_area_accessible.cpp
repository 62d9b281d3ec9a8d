/*
 * Lists a scroll area's accessible children: its viewport, the parent containers of its two bars
 * and its corner widget. The list is rebuilt on every query, so childCount, child and indexOfChild
 * all see the same order.
 */
#include "ui/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace qm {

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client) {}

QWidgetList ScrollAreaAccessible::children() const {
    const auto* area = static_cast<const QAbstractScrollArea*>(widget());
    QWidgetList list;
    if (QWidget* viewport = area->viewport())
        list.append(viewport);
    // The bars sit in containers of their own; a container is listed even while its bar is hidden.
    for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        // A bar parented directly to the area is skipped, since only a separate container is
        // listed.
        if (bar && bar->parentWidget() && bar->parentWidget() != area)
            list.append(bar->parentWidget());
    }
    if (QWidget* corner = area->cornerWidget())
        list.append(corner);
    return list;
}

int ScrollAreaAccessible::childCount() const {
    return static_cast<int>(children().size());
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
    const QWidgetList list = children();
    // The index is checked against the freshly built list: with 3 children, -1 or 5 gives null.
    if (index < 0 || index >= list.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object())
        return -1;
    // A child whose object is not a widget casts to null, is not found and gives -1.
    return static_cast<int>(children().indexOf(qobject_cast<QWidget*>(child->object())));
}

} // namespace qm
