#pragma once

#include "ui/photo_loader.h"
#include "ui/screen.h"

#include <QImage>
#include <QStringList>

#include <functional>

class QLabel;
class QToolButton;

namespace qm {

/// The full-screen viewer of a run's stamped photos: one photo at a time on black, fitted to the window or
/// at 100 % (double-click or Z), previous and next by the arrow buttons, the Left and Right keys or a
/// horizontal swipe, a counter, and Close (or Escape), which pops it and runs the dismissal handler.
class ImageViewer : public Screen {
    Q_OBJECT
public:
    /// Shows `files` from the one at `start`, each decoded by `loader` (Qt's readers when empty).
    ImageViewer(QStringList files, int start, Presenter& presenter, PhotoLoader loader = {},
                QWidget* parent = nullptr);

    /// Runs once when the viewer closes.
    void setDismissHandler(std::function<void()> handler) { dismissed_ = std::move(handler); }
    void goBack() override;

    int currentIndex() const { return index_; }
    int count() const { return static_cast<int>(files_.size()); }
    void showIndex(int index);
    bool actualSize() const { return actualSize_; }
    void setActualSize(bool actual);
    const QImage& currentImage() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeControls();

    QStringList files_;
    PhotoLoader loader_;
    int index_ = 0;
    QImage image_;
    bool actualSize_ = false;
    QPoint pressAt_;
    std::function<void()> dismissed_;
    QToolButton* close_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* counter_;
};

} // namespace qm
