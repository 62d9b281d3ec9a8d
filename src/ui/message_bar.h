#pragma once

#include "ui/presenter.h"

#include <QWidget>

#include <deque>

class QLabel;

namespace qm {

class MainQueue;

/// The transient message bar: one message at a time near the bottom of the window, each for its own
/// duration, the next one after it; messages never overlap. A progress message replaces a progress message
/// waiting, or the one showing when nothing waits (at once, with its full duration), so a fast run's
/// messages never fall behind it. Hiding goes through the main queue, so tests
/// drive it with the manual clock. Screen readers see it as an alert carrying the text.
class MessageBar : public QWidget {
    Q_OBJECT
public:
    /// Shows over `window`, `bottomMargin` points above its bottom edge.
    MessageBar(QWidget* window, MainQueue& queue);

    void show(Message message);
    /// The text on screen; empty when no message shows.
    QString currentText() const;
    std::size_t queuedCount() const { return queue_.size(); }
    void setBottomMargin(int margin);

signals:
    /// `text` came on screen.
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void next();
    /// Puts `message` on screen for its duration.
    void display(Message message);
    void place();

    MainQueue& mainQueue_;
    QLabel* label_;
    std::deque<Message> queue_;
    bool showing_ = false;
    bool showingProgress_ = false;
    int bottomMargin_ = 0;
    unsigned generation_ = 0;
};

} // namespace qm
