/*
 * Implements the scripted fake camera. Each call reads and updates the shared FakeCameraScript and
 * answers at once, with a viewfinder frame or a signal. Photo and movie captures both pass through
 * failOrWriteEmpty first, which either emits the scripted failure or leaves an empty file behind.
 */
#include "support/fake_camera.h"

#include "support/video_test_clip.h"

#include <QFile>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

namespace qm::test {

FakeCamera::FakeCamera(std::shared_ptr<FakeCameraScript> script) : script_(std::move(script)) {
    // A test that sets no picture gets a plain 640×480 fill, so start and takePhoto always have
    // pixels to use.
    if (script_->picture.isNull()) {
        script_->picture = QImage(640, 480, QImage::Format_RGB32);
        script_->picture.fill(QColor(90, 140, 60));
    }
}

void FakeCamera::start(QVideoSink* viewfinder) {
    ++script_->started;
    const QImage picture = script_->picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_BGRA8888));
    if (frame.map(QVideoFrame::WriteOnly)) {
        // Copies one row at a time because the frame's bytesPerLine may be wider than width × 4.
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), picture.constScanLine(y),
                        static_cast<size_t>(picture.width()) * 4);
        frame.unmap();
        viewfinder->setVideoFrame(frame);
    }
}

// Returns true only when the capture must end here, after emitting `failed`. The empty-file case
// returns false, so the caller still reports a saved file.
bool FakeCamera::failOrWriteEmpty(const QString& path) {
    if (!script_->failure.isEmpty()) {
        emit failed(script_->failure);
        return true;
    }
    if (script_->emptyFile) {
        QFile(path).open(QIODevice::WriteOnly);
        return false;
    }
    return false;
}

void FakeCamera::takePhoto(const QString& path) {
    if (failOrWriteEmpty(path))
        return;
    if (!script_->emptyFile)
        script_->picture.save(path, "JPEG", 92);
    emit photoSaved(path);
}

void FakeCamera::startRecording(const QString& path) {
    moviePath_ = path;
    emit recordingDuration(0);
}

void FakeCamera::stopRecording() {
    // Clearing the path means a stop without a matching start does nothing.
    const QString path = std::exchange(moviePath_, {});
    if (path.isEmpty() || failOrWriteEmpty(path))
        return;
    if (!script_->emptyFile) {
        TestClipSpec clip;
        clip.frames = 15;
        writeTestClip(path.toStdString(), clip);
    }
    emit recordingDuration(1000);
    emit movieSaved(path);
}

} // namespace qm::test
