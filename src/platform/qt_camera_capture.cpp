/*
 * Drives the default video input through one Qt Multimedia capture session, built on the first
 * start call and reused after that. start attaches the caller's video sink and starts the camera.
 * takePhoto and startRecording work only after a start, because the capture objects are null
 * before it; until then they report failed instead. Results come back as signals: photoSaved and
 * movieSaved carry the written file, failed carries Qt's error text, and recordingDuration
 * forwards the recorder's duration. moviePath_ links startRecording to the recorder's stop
 * notification, so each recording reports movieSaved at most once.
 */
#include "platform/qt_camera_capture.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoSink>

namespace qm {

QtCameraCapture::QtCameraCapture(QObject* parent) : CameraCapture(parent) {}

// The camera, image capture, recorder and audio input are children of this object, so QObject
// deletes them; only the session is owned through session_.
QtCameraCapture::~QtCameraCapture() {
    if (camera_)
        camera_->stop();
}

// True when the system lists at least one video input; whether the default one can be opened shows
// up later through failed.
bool QtCameraCapture::isAvailable() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

QString QtCameraCapture::description() const {
    return QMediaDevices::defaultVideoInput().description();
}

void QtCameraCapture::ensureSession() {
    // Runs its body once: later starts reuse the session and its connections, so no signal is ever
    // connected twice.
    if (session_)
        return;
    session_ = std::make_unique<QMediaCaptureSession>();
    camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
    imageCapture_ = new QImageCapture(this);
    recorder_ = new QMediaRecorder(this);
    session_->setCamera(camera_);
    session_->setImageCapture(imageCapture_);
    session_->setRecorder(recorder_);
    // Without a microphone the session records video only, and audioInput_ stays null.
    if (!QMediaDevices::audioInputs().isEmpty()) {
        audioInput_ = new QAudioInput(this);
        session_->setAudioInput(audioInput_);
    }
    imageCapture_->setFileFormat(QImageCapture::JPEG);
    imageCapture_->setQuality(QImageCapture::VeryHighQuality);
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    recorder_->setMediaFormat(format);
    recorder_->setQuality(QMediaRecorder::HighQuality);

    connect(camera_, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& message) { emit failed(message); });
    connect(imageCapture_, &QImageCapture::imageSaved, this,
            [this](int, const QString& file) { emit photoSaved(file); });
    connect(imageCapture_, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& message) { emit failed(message); });
    connect(recorder_, &QMediaRecorder::durationChanged, this, &CameraCapture::recordingDuration);
    connect(recorder_, &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString& message) { emit failed(message); });
    // Fires on every state change; only the move to StoppedState after a startRecording
    // (moviePath_ set) reports a movie.
    connect(recorder_, &QMediaRecorder::recorderStateChanged, this,
            [this](QMediaRecorder::RecorderState state) {
                if (state != QMediaRecorder::StoppedState || moviePath_.isEmpty())
                    return;
                // The recorder may add an extension to the asked location; what it wrote is what counts.
                const QUrl written = recorder_->actualLocation();
                // A location that is not a local file falls back to the path the caller asked for.
                const QString path = written.isLocalFile() ? written.toLocalFile() : moviePath_;
                // Cleared before emitting, so a later stop notification without a new
                // startRecording reports nothing.
                moviePath_.clear();
                // A recording that ended in an error is reported only through the errorOccurred
                // connection, not as a saved movie.
                if (recorder_->error() == QMediaRecorder::NoError)
                    emit movieSaved(path);
            });
}

void QtCameraCapture::start(QVideoSink* viewfinder) {
    // The device list is checked on every call, so a camera plugged in between starts is found.
    if (!isAvailable()) {
        emit failed(tr("There is no camera on this computer."));
        return;
    }
    ensureSession();
    // Each start may pass a different sink; stop detaches it again.
    session_->setVideoOutput(viewfinder);
    camera_->start();
}

void QtCameraCapture::stop() {
    // A running recording is stopped before the camera, through the recorder's own stop, so its
    // stop handler still runs and can report movieSaved.
    if (recorder_ && recorder_->recorderState() != QMediaRecorder::StoppedState)
        recorder_->stop();
    if (camera_)
        camera_->stop();
    if (session_)
        session_->setVideoOutput(nullptr);
}

void QtCameraCapture::takePhoto(const QString& path) {
    // Null until the first start; isReadyForCapture is false while the camera is not yet active.
    if (!imageCapture_ || !imageCapture_->isReadyForCapture()) {
        emit failed(tr("The camera is not ready."));
        return;
    }
    imageCapture_->captureToFile(path);
}

void QtCameraCapture::startRecording(const QString& path) {
    if (!recorder_) {
        emit failed(tr("The camera is not ready."));
        return;
    }
    // Stored so the stop handler knows one of our recordings ended and has a path to fall back on.
    moviePath_ = path;
    recorder_->setOutputLocation(QUrl::fromLocalFile(path));
    recorder_->record();
}

void QtCameraCapture::stopRecording() {
    if (recorder_)
        recorder_->stop();
}

} // namespace qm
