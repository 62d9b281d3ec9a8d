#pragma once

#include "platform/camera_capture.h"

#include <memory>

class QAudioInput;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaRecorder;

namespace qm {

/// The desktop's default camera through Qt Multimedia: a capture session with an image capture and a
/// recorder (H.264 + AAC in MP4, high quality), sound from the default microphone when there is one.
class QtCameraCapture : public CameraCapture {
    Q_OBJECT
public:
    explicit QtCameraCapture(QObject* parent = nullptr);
    ~QtCameraCapture() override;

    bool isAvailable() const override;
    QString description() const override;
    void start(QVideoSink* viewfinder) override;
    void stop() override;
    void takePhoto(const QString& path) override;
    void startRecording(const QString& path) override;
    void stopRecording() override;

private:
    /// Makes the session on first use, so a machine without a camera never opens one.
    void ensureSession();

    std::unique_ptr<QMediaCaptureSession> session_;
    QCamera* camera_ = nullptr;
    QImageCapture* imageCapture_ = nullptr;
    QMediaRecorder* recorder_ = nullptr;
    QAudioInput* audioInput_ = nullptr;
    QString moviePath_;
};

} // namespace qm
