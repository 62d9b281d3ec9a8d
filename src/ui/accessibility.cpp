#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qm {

namespace {

QAccessibleInterface* alertFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("qm::MessageBar") || widget->objectName() == QLatin1String("alertCard"))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(alertFactory);
}

} // namespace qm
