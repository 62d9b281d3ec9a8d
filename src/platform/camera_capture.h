#pragma once

#include <QObject>
#include <QString>

class QVideoSink;

namespace qm {

/// A camera the app takes photos and movies with: a live picture into a video sink, a still written to a
/// file, a movie recorded into a file. Every answer comes as a signal on the main thread; a capture that
/// fails says why with `failed`.
class CameraCapture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// False on a machine without a camera; nothing else works then.
    virtual bool isAvailable() const = 0;
    /// A readable name of the camera in use ("Integrated Camera").
    virtual QString description() const = 0;
    /// Starts the live picture into `viewfinder` (owned by the caller, alive until `stop`).
    virtual void start(QVideoSink* viewfinder) = 0;
    virtual void stop() = 0;
    /// Takes a still into `path` (JPEG); `photoSaved(path)` or `failed`.
    virtual void takePhoto(const QString& path) = 0;
    /// Records a movie with sound where there is a microphone into `path` (MP4) until `stopRecording`;
    /// then `movieSaved(path)` or `failed`.
    virtual void startRecording(const QString& path) = 0;
    virtual void stopRecording() = 0;

signals:
    void photoSaved(const QString& path);
    void movieSaved(const QString& path);
    /// Recording time so far, while a movie is recorded.
    void recordingDuration(qint64 milliseconds);
    void failed(const QString& reason);
};

} // namespace qm
