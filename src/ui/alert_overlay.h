#pragma once

#include "ui/presenter.h"

#include <QWidget>

#include <deque>

class QLabel;
class QPushButton;
class QBoxLayout;

namespace qm {

/// An alert inside the window: a dimmed backdrop and a centred card with the title, the message and the
/// buttons (two side by side when both titles fit, else stacked). The card is sized for each alert's own
/// text and buttons. The default button takes the focus, Escape runs the cancel
/// button; a button's action runs after the alert has gone. Alerts raised while one is up wait their turn.
/// Screen readers see the card as an alert named by its title.
class AlertOverlay : public QWidget {
    Q_OBJECT
public:
    explicit AlertOverlay(QWidget* window);

    void present(Alert alert);
    bool isShowing() const { return showing_; }
    /// The alert on screen (valid while isShowing()).
    const Alert& current() const { return current_; }
    /// Presses button `index` of the alert on screen, as a click would.
    void press(std::size_t index);
    QWidget* card() const { return card_; }

signals:
    /// An alert went up (true) or the last one went away (false).
    void showingChanged(bool showing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showNext();
    void place();

    QWidget* card_;
    QLabel* title_;
    QLabel* message_;
    QWidget* buttonBox_;
    QBoxLayout* buttons_ = nullptr;
    std::deque<Alert> waiting_;
    Alert current_;
    bool showing_ = false;
};

} // namespace qm
