#pragma once

#include "platform/camera_capture.h"

#include <QImage>
#include <QString>

#include <memory>

namespace qm::test {

/// What the fake camera does, set by the test and read when the camera acts.
struct FakeCameraScript {
    bool available = true;
    /// The live picture and the still a photo writes.
    QImage picture;
    /// A capture answers `failed` with this reason instead of writing a file, when not empty.
    QString failure;
    /// A capture writes an empty file (a camera that says it saved but wrote nothing).
    bool emptyFile = false;
    int started = 0;
    int stopped = 0;
};

/// A camera without hardware: the live picture is `script.picture`, a photo is that picture written as a
/// JPEG, a movie is a one-second test clip; each answer comes at once.
class FakeCamera : public CameraCapture {
    Q_OBJECT
public:
    explicit FakeCamera(std::shared_ptr<FakeCameraScript> script);

    bool isAvailable() const override { return script_->available; }
    QString description() const override { return QStringLiteral("Test Camera"); }
    void start(QVideoSink* viewfinder) override;
    void stop() override { ++script_->stopped; }
    void takePhoto(const QString& path) override;
    void startRecording(const QString& path) override;
    void stopRecording() override;

private:
    bool failOrWriteEmpty(const QString& path);

    std::shared_ptr<FakeCameraScript> script_;
    QString moviePath_;
};

} // namespace qm::test
