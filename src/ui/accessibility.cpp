#include "ui/accessibility.h"

#include "ui/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QWidget>

namespace qm {

namespace {

QAccessibleInterface* appFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("qm::MessageBar") || widget->objectName() == QLatin1String("alertCard"))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    // Asked for by class name from the most derived class up, so item views and text edits, which have
    // interfaces of their own, are answered by Qt before their QAbstractScrollArea base is reached.
    if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea"))
        return new ScrollAreaAccessible(static_cast<QAbstractScrollArea*>(widget));
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(appFactory);
}

} // namespace qm
