#pragma once

#include <QWidget>

class QLabel;

namespace qm {

class ActivityIndicator;

/// The progress overlay: a dark rounded panel with a spinning indicator and a text ("Loading") in the
/// middle of the window, over a clear layer that takes every click while work runs.
class ProgressOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ProgressOverlay(QWidget* window);

    void showText(const QString& text);
    void dismiss();
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* panel_;
    ActivityIndicator* indicator_;
    QLabel* label_;
};

} // namespace qm
