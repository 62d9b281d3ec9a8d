/*
 * Screen that plays one video file full-window and paints each frame itself. A QVideoSink receives
 * decoded frames, showFrame turns them into images with videoFrameImage and keeps the last one,
 * and paintEvent draws it fitted on black. Signals from the QMediaPlayer keep the slider's range
 * and position and the play button's icon and name in step with playback, and dragging the slider
 * seeks. Playback starts as soon as the screen is built; it is stopped on close and on
 * destruction.
 */
#include "ui/video_player.h"

#include "ui/fitted_rect.h"
#include "ui/overlay_button.h"
#include "ui/presenter.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"
#include "ui/video_frame_image.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace qm {

VideoPlayer::VideoPlayer(const QString& file, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), file_(file), player_(new QMediaPlayer(this)),
      close_(makeOverlayButton(QStringLiteral("ic_close"), tr("Close"), this)),
      play_(makeOverlayButton(QStringLiteral("ic_pause"), tr("Pause"), this)),
      position_(new QSlider(Qt::Horizontal, this)), status_(new QLabel(this)) {
    setObjectName("videoPlayer");
    setFillsWindow(true);
    setAccessibleName(tr("Stamped video"));
    setFocusPolicy(Qt::StrongFocus);
    position_->setObjectName("playerPosition");
    position_->setAccessibleName(tr("Position"));
    status_->setObjectName("playerStatus");
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->hide();

    auto* sink = new QVideoSink(this);
    player_->setVideoSink(sink);
    // Qt 6.4's FFmpeg playback writes into a missing device when the machine has no audio output, so
    // sound is only routed where there is somewhere to play it.
    if (!QMediaDevices::audioOutputs().isEmpty())
        player_->setAudioOutput(new QAudioOutput(this));
    connect(sink, &QVideoSink::videoFrameChanged, this, &VideoPlayer::showFrame);
    connect(player_, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { position_->setRange(0, static_cast<int>(duration)); });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // Position updates are skipped while the user holds the thumb, so the thumb does not jump
        // back under the pointer during a drag.
        if (!position_->isSliderDown())
            position_->setValue(static_cast<int>(position));
    });
    // sliderMoved fires only for user drags, so setting the value from positionChanged never
    // causes a seek.
    connect(position_, &QSlider::sliderMoved, this, [this](int value) { player_->setPosition(value); });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        const bool playing = state == QMediaPlayer::PlayingState;
        play_->setIcon(
            TintedIcon::icon(playing ? QStringLiteral("ic_pause") : QStringLiteral("ic_play"), Qt::white));
        play_->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        // Only the message is shown; the error's code is not used.
        status_->setText(tr("This video cannot be played here (%1). It is saved in the album.").arg(message));
        status_->show();
    });
    connect(close_, &QToolButton::clicked, this, &VideoPlayer::goBack);
    connect(play_, &QToolButton::clicked, this, &VideoPlayer::togglePlay);
    player_->setSource(QUrl::fromLocalFile(file_));
    player_->play();
}

VideoPlayer::~VideoPlayer() {
    player_->stop();
}

void VideoPlayer::showFrame(const QVideoFrame& frame) {
    const QImage image = videoFrameImage(frame);
    // A frame that cannot be converted leaves the last good frame on screen.
    if (image.isNull())
        return;
    frame_ = image;
    update();
}

void VideoPlayer::togglePlay() {
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else
        player_->play();
}

void VideoPlayer::goBack() {
    player_->stop();
    // The handler is moved into a local and the member cleared before the pop, so it runs at most
    // once and still runs after the pop.
    auto handler = std::move(dismissed_);
    dismissed_ = nullptr;
    presenter().pop(true);
    if (handler)
        handler();
}

void VideoPlayer::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    const int margin = Theme::space(2);
    close_->move(width() - close_->width() - Theme::space(1), margin);
    // Above the message bar, which shows run results at the bottom of the window.
    const int bottom = height() - 44 - Theme::space(15);
    play_->move(margin, bottom);
    // The slider starts one margin to the right of the play button and its width leaves one margin
    // at the left edge, one in the gap and one at the right edge.
    position_->setGeometry(play_->geometry().right() + margin, bottom, width() - play_->width() - 3 * margin,
                           44);
    // The status text sits in an 80-point band through the middle, inset 32 points from each side.
    status_->setGeometry(Theme::space(4), height() / 2 - 40, width() - Theme::space(8), 80);
}

void VideoPlayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black fills the whole screen first, so the area outside the fitted frame, or the whole
    // screen before the first frame, stays black.
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(frame_.size(), size()), frame_);
}

void VideoPlayer::keyPressEvent(QKeyEvent* event) {
    // Other keys, Escape among them, go on to Screen.
    if (event->key() == Qt::Key_Space)
        togglePlay();
    else
        Screen::keyPressEvent(event);
}

} // namespace qm
