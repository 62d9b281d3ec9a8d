#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace qm {

/// A one-time hint over the whole window: the window dimmed except for a rounded cut-out around a target
/// control, and a card next to it with the hint's text and a button that closes it. Escape closes it too.
/// It deletes itself when closed. Screen readers see the card as an alert named by its text.
class CoachMarkOverlay : public QWidget {
    Q_OBJECT
public:
    /// Covers `window` and points at `target` (a widget inside it); the card shows `text` and a button
    /// labelled `buttonText`, which takes the focus.
    CoachMarkOverlay(QWidget* window, QWidget* target, const QString& text, const QString& buttonText);

    QLabel* textLabel() const { return text_; }
    QPushButton* button() const { return button_; }
    /// The cut-out around the target, in the overlay's coordinates.
    QRectF spotlight() const;

signals:
    void closed();

public slots:
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> target_;
    QWidget* card_;
    QLabel* text_;
    QPushButton* button_;
};

} // namespace qm
