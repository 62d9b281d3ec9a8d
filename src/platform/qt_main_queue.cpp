#include "platform/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace qm {

void QtMainQueue::post(Task task) {
    after(0, std::move(task));
}

void QtMainQueue::after(int ms, Task task) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // Hop to the application thread first: a QTimer must be started on the thread whose loop drives it.
    QMetaObject::invokeMethod(
        app, [ms, task = std::move(task)]() mutable { QTimer::singleShot(ms, std::move(task)); },
        Qt::QueuedConnection);
}

} // namespace qm
