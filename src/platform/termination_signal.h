#pragma once

#include <QObject>

class QSocketNotifier;

namespace qm {

/// SIGTERM (a desktop logout, `kill`) turned into a Qt signal on the main thread, so that the program can
/// close as its window's close button does instead of dying where it stands. The handler only writes a
/// byte to a socket pair; a QSocketNotifier reads it in the event loop. One object per process.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    /// Installs the handler; without a socket pair (descriptors exhausted) SIGTERM keeps its default.
    explicit TerminationSignal(QObject* parent = nullptr);
    /// Restores the default disposition.
    ~TerminationSignal() override;

    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

signals:
    /// SIGTERM arrived.
    void received();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qm
