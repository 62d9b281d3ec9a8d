#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPoint>

class QAbstractItemView;

namespace qm {

class MainQueue;

/// A long press on the items of a view: a press held `milliseconds` without moving away recognises the
/// press once, at the item under it (an invalid index when the press lies on no item), and the release that
/// ends it is not taken as a tap. The Delete key on the view's current item counts as a long press on it,
/// so the keyboard reaches what the press offers. The hold is timed on the main queue.
class LongPress : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultMilliseconds = 500;

    LongPress(QAbstractItemView* view, MainQueue& queue, int milliseconds = defaultMilliseconds);

signals:
    /// The press was recognised (its began state), at `index`.
    void recognized(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    MainQueue& queue_;
    int milliseconds_;
    QPoint start_;
    unsigned generation_ = 0;
    bool holding_ = false;
    bool recognizedHold_ = false;
};

} // namespace qm
