/*
 * A full-window camera screen that moves between the states Live, Recording, Saving and Review;
 * setState() shows and labels the controls each state needs. Frames from the capture object arrive
 * at showFrame() through a QVideoSink and are painted over black. The shutter either takes a photo
 * or starts and stops a recording into a new file in folder_. The capture object's saved signals
 * move the screen to Review, and its failed signal may end it. finish() and goBack() both stop the
 * camera and pop the screen, then run exactly one of the finished or cancelled callbacks after
 * clearing the other.
 */
#include "ui/camera_view.h"

#include "platform/camera_capture.h"
#include "ui/fitted_rect.h"
#include "ui/overlay_button.h"
#include "ui/presenter.h"
#include "ui/shutter_button.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

namespace qm {

namespace {

QPushButton* makeCameraTextButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setProperty("kind", "camera");
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Minutes are not wrapped: 75,000 ms gives "01:15" and 3,900,000 ms gives "65:00".
QString clock(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CameraView::CameraView(std::unique_ptr<CameraCapture> camera, QString folder, Presenter& presenter,
                       Finished finished, std::function<void()> cancelled, QWidget* parent)
    : Screen(presenter, parent), camera_(std::move(camera)), sink_(new QVideoSink(this)),
      folder_(std::move(folder)), finished_(std::move(finished)), cancelled_(std::move(cancelled)),
      close_(makeOverlayButton(QStringLiteral("ic_close"), tr("Close"), this)),
      photoMode_(makeCameraTextButton(tr("Photo"), "btnPhotoMode", this)),
      videoModeButton_(makeCameraTextButton(tr("Video"), "btnVideoMode", this)),
      shutter_(new ShutterButton(this)), retake_(makeCameraTextButton(tr("Retake"), "btnRetake", this)),
      use_(makeCameraTextButton(tr("Use Photo"), "btnSave", this)), status_(new QLabel(this)),
      timer_(new QLabel(this)) {
    setObjectName("cameraView");
    setFillsWindow(true);
    setAccessibleName(tr("Camera"));
    setFocusPolicy(Qt::StrongFocus);
    shutter_->setObjectName("btnShutter");
    photoMode_->setCheckable(true);
    videoModeButton_->setCheckable(true);
    photoMode_->setChecked(true);
    // The group is exclusive, so checking one mode button unchecks the other.
    auto* modes = new QButtonGroup(this);
    modes->addButton(photoMode_);
    modes->addButton(videoModeButton_);
    status_->setObjectName("cameraStatus");
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setFont(Theme::font(Theme::Text::Body));
    timer_->setObjectName("cameraTimer");
    timer_->setAlignment(Qt::AlignCenter);
    timer_->setFont(Theme::font(Theme::Text::Headline));
    timer_->setAccessibleName(tr("Recording time"));

    connect(sink_, &QVideoSink::videoFrameChanged, this, &CameraView::showFrame);
    connect(close_, &QToolButton::clicked, this, &CameraView::goBack);
    connect(photoMode_, &QPushButton::clicked, this, [this] { setVideoMode(false); });
    connect(videoModeButton_, &QPushButton::clicked, this, [this] { setVideoMode(true); });
    connect(shutter_, &QAbstractButton::clicked, this, &CameraView::shutter);
    connect(retake_, &QPushButton::clicked, this, &CameraView::retake);
    connect(use_, &QPushButton::clicked, this, &CameraView::useCapture);
    connect(camera_.get(), &CameraCapture::photoSaved, this,
            [this](const QString& path) { captured(CameraResult::Kind::Photo, path); });
    connect(camera_.get(), &CameraCapture::movieSaved, this,
            [this](const QString& path) { captured(CameraResult::Kind::Movie, path); });
    connect(camera_.get(), &CameraCapture::failed, this, &CameraView::captureFailed);
    connect(camera_.get(), &CameraCapture::recordingDuration, this,
            [this](qint64 milliseconds) { timer_->setText(clock(milliseconds)); });
    // Setting the state last gives the controls their Live visibility and shutter look once
    // everything is connected.
    setState(State::Live);
}

CameraView::~CameraView() {
    camera_->stop();
}

void CameraView::viewWillAppear() {
    // The camera is started only once, even if the screen appears again later.
    if (started_)
        return;
    started_ = true;
    status_->setText(tr("Starting the camera…"));
    camera_->start(sink_);
    shutter_->setFocus();
}

void CameraView::showFrame(const QVideoFrame& frame) {
    const QImage image = frame.toImage();
    // A frame that converts to no image is dropped, and the last good frame stays on screen.
    if (image.isNull())
        return;
    frame_ = image;
    // The first frame clears the "Starting" text. The status is left alone in Saving and Review.
    if (state_ == State::Live || state_ == State::Recording)
        status_->clear();
    update();
}

void CameraView::setVideoMode(bool video) {
    // The mode can change only while Live, never during recording, saving or review.
    if (state_ != State::Live)
        return;
    videoMode_ = video;
    (video ? videoModeButton_ : photoMode_)->setChecked(true);
    // Running setState(Live) again refreshes the shutter's look and accessible name for the new
    // mode.
    setState(State::Live);
}

void CameraView::shutter() {
    switch (state_) {
    case State::Live:
        // In video mode the timer resets to 00:00 and the state goes to Recording. In photo mode
        // it goes to Saving until photoSaved or failed arrives.
        if (videoMode_) {
            timer_->setText(clock(0));
            setState(State::Recording);
            camera_->startRecording(nextPath(QStringLiteral("VID_"), QStringLiteral("mp4")));
        } else {
            setState(State::Saving);
            camera_->takePhoto(nextPath(QStringLiteral("IMG_"), QStringLiteral("jpg")));
        }
        break;
    case State::Recording:
        // Stopping a recording enters Saving until movieSaved or failed arrives.
        setState(State::Saving);
        camera_->stopRecording();
        break;
    // Presses are ignored while saving or reviewing; in Saving setState() also disables the
    // shutter.
    case State::Saving:
    case State::Review:
        break;
    }
}

void CameraView::captured(CameraResult::Kind kind, const QString& path) {
    captured_ = {kind, path, {}};
    // A photo is reviewed from its saved file, and a movie from the last live frame.
    review_ = kind == CameraResult::Kind::Photo ? QImage(path) : frame_;
    use_->setText(kind == CameraResult::Kind::Photo ? tr("Use Photo") : tr("Use Video"));
    use_->setAccessibleName(use_->text());
    setState(State::Review);
    use_->setFocus();
}

void CameraView::captureFailed(const QString& reason) {
    // Only a failure during Saving or Recording ends the screen, passing a None result that
    // carries the reason.
    if (!started_ || (state_ != State::Saving && state_ != State::Recording)) {
        // The camera could not start: say so over the black screen; Close stays.
        status_->setText(reason);
        return;
    }
    finish({CameraResult::Kind::None, {}, reason});
}

void CameraView::retake() {
    if (state_ != State::Review)
        return;
    // Retake deletes the file just captured before the view goes live again.
    QFile::remove(captured_.path);
    captured_ = {};
    review_ = {};
    setState(State::Live);
    shutter_->setFocus();
}

void CameraView::useCapture() {
    if (state_ != State::Review)
        return;
    // std::exchange hands the result over and leaves captured_ empty at the same time.
    finish(std::exchange(captured_, {}));
}

void CameraView::goBack() {
    // Before leaving, a recording in progress is stopped and a capture waiting for review is
    // deleted.
    if (state_ == State::Recording)
        camera_->stopRecording();
    if (state_ == State::Review)
        QFile::remove(captured_.path);
    camera_->stop();
    // Moving the callback into a local and clearing the other ensures that only cancelled runs,
    // and only after the screen is popped.
    auto cancelled = std::move(cancelled_);
    finished_ = nullptr;
    presenter().pop(false);
    if (cancelled)
        cancelled();
}

void CameraView::finish(const CameraResult& result) {
    camera_->stop();
    // This mirrors goBack(): only finished runs, with the result, once the screen has been popped.
    auto finished = std::move(finished_);
    cancelled_ = nullptr;
    presenter().pop(false);
    if (finished)
        finished(result);
}

// The folder is created if it is missing. A name is the prefix, then yyyyMMdd_HHmmss, then the
// extension; if that file exists, _2, _3 and so on are added before the extension until a free
// name is found.
QString CameraView::nextPath(const QString& prefix, const QString& extension) const {
    QDir().mkpath(folder_);
    const QString stem = prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = QDir(folder_).filePath(stem + QLatin1Char('.') + extension);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder_).filePath(QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(extension));
    return path;
}

void CameraView::setState(State state) {
    state_ = state;
    const bool live = state == State::Live;
    const bool review = state == State::Review;
    photoMode_->setVisible(live);
    videoModeButton_->setVisible(live);
    shutter_->setVisible(!review);
    // In Saving the shutter stays visible but disabled, so it cannot be pressed twice.
    shutter_->setEnabled(state != State::Saving);
    retake_->setVisible(review);
    use_->setVisible(review);
    timer_->setVisible(state == State::Recording);
    // The cast holds because the constructor created shutter_ as a ShutterButton.
    auto* shutter = static_cast<ShutterButton*>(shutter_);
    shutter->setLook(state == State::Recording ? ShutterButton::Look::Recording
                     : videoMode_              ? ShutterButton::Look::Video
                                               : ShutterButton::Look::Photo);
    shutter_->setAccessibleName(state == State::Recording ? tr("Stop Recording")
                                : videoMode_              ? tr("Start Recording")
                                                          : tr("Take Photo"));
    shutter_->setToolTip(shutter_->accessibleName());
    update();
}

void CameraView::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    const int margin = Theme::space(2);
    close_->move(width() - close_->width() - Theme::space(1), margin);
    timer_->setGeometry(0, margin, width(), 44);
    // Above the message bar at the bottom of the window.
    const int shutterTop = height() - ShutterButton::diameter - Theme::space(12);
    shutter_->move((width() - ShutterButton::diameter) / 2, shutterTop);
    const int modeWidth = Theme::space(10);
    // The mode buttons form a row 36 high, two spaces above the shutter. Each is modeWidth wide,
    // one on each side of the centre, with a one-space gap between them.
    const int modeTop = shutterTop - 36 - Theme::space(2);
    photoMode_->setGeometry(width() / 2 - modeWidth - Theme::space(1) / 2, modeTop, modeWidth, 36);
    videoModeButton_->setGeometry(width() / 2 + Theme::space(1) / 2, modeTop, modeWidth, 36);
    const int choiceWidth = Theme::space(16);
    // Retake and Use are 44 high, centred on the shutter's height, and pinned to the left and
    // right margins.
    const int choiceTop = shutterTop + (ShutterButton::diameter - 44) / 2;
    retake_->setGeometry(margin, choiceTop, choiceWidth, 44);
    use_->setGeometry(width() - margin - choiceWidth, choiceTop, choiceWidth, 44);
    status_->setGeometry(Theme::space(4), height() / 2 - 40, width() - Theme::space(8), 80);
}

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Review shows the captured image when it loaded, and otherwise the last live frame.
    const QImage& shown = state_ == State::Review && !review_.isNull() ? review_ : frame_;
    if (shown.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(shown.size(), size()), shown);
}

void CameraView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Space, Return and Enter act as the main button: Use in Review, and the shutter
        // otherwise, which ignores them in Saving.
        if (state_ == State::Review)
            useCapture();
        else
            shutter();
        break;
    default:
        Screen::keyPressEvent(event);
    }
}

} // namespace qm
