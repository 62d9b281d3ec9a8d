#pragma once

#include "ui/screen.h"

#include <QImage>
#include <QString>

#include <functional>

class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoFrame;

namespace qm {

/// Plays a stamped video: frames painted by the screen itself (so window grabs and tests see them), play and
/// pause, a position slider, Close (or Escape) pops it and runs the dismissal handler. Space toggles play.
class VideoPlayer : public Screen {
    Q_OBJECT
public:
    VideoPlayer(const QString& file, Presenter& presenter, QWidget* parent = nullptr);
    ~VideoPlayer() override;

    void setDismissHandler(std::function<void()> handler) { dismissed_ = std::move(handler); }
    void goBack() override;

    QMediaPlayer* player() const { return player_; }
    /// The last frame shown (null before the first).
    const QImage& currentFrame() const { return frame_; }
    const QString& file() const { return file_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showFrame(const QVideoFrame& frame);
    void togglePlay();

    QString file_;
    QMediaPlayer* player_;
    QImage frame_;
    QToolButton* close_;
    QToolButton* play_;
    QSlider* position_;
    QLabel* status_;
    std::function<void()> dismissed_;
};

} // namespace qm
