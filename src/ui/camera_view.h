#pragma once

#include "ui/screen.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QVideoFrame;
class QVideoSink;

namespace qm {

class CameraCapture;

/// What the camera gave back: a photo or a movie file, or nothing when the capture failed.
struct CameraResult {
    enum class Kind { None, Photo, Movie };
    Kind kind = Kind::None;
    QString path;
    /// Why there is nothing (the camera's own words), when `kind` is None.
    QString reason;
};

/// The in-app camera: the live picture fills the screen, "Photo" / "Video" choose what the shutter takes,
/// the shutter (Space or Return) takes a still or starts and stops a movie. What was taken is shown for
/// review: "Retake" (`btnRetake`) deletes it and goes back to the live picture, "Use Photo" / "Use Video"
/// (`btnSave`) closes the camera and hands the file on. Close (Escape) discards whatever is under review.
/// Files are written into `folder` as IMG_yyyyMMdd_HHmmss.jpg / VID_yyyyMMdd_HHmmss.mp4, like a camera roll.
class CameraView : public Screen {
    Q_OBJECT
public:
    enum class State { Live, Recording, Saving, Review };
    using Finished = std::function<void(const CameraResult&)>;

    CameraView(std::unique_ptr<CameraCapture> camera, QString folder, Presenter& presenter, Finished finished,
               std::function<void()> cancelled, QWidget* parent = nullptr);
    ~CameraView() override;

    void viewWillAppear() override;
    /// Close: stops the camera, deletes a capture under review, closes the screen and reports the cancel.
    void goBack() override;

    /// The shutter: a still in photo mode, start or stop of a movie in video mode.
    void shutter();
    void setVideoMode(bool video);
    bool videoMode() const { return videoMode_; }
    /// `btnRetake:`: the capture under review is deleted and the live picture comes back.
    void retake();
    /// `btnSave:`: the capture under review is handed on and the camera closes.
    void useCapture();

    State state() const { return state_; }
    /// The capture under review (empty otherwise).
    const QString& capturedPath() const { return captured_.path; }
    const QImage& currentFrame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showFrame(const QVideoFrame& frame);
    void captured(CameraResult::Kind kind, const QString& path);
    void captureFailed(const QString& reason);
    void setState(State state);
    QString nextPath(const QString& prefix, const QString& extension) const;
    void finish(const CameraResult& result);

    std::unique_ptr<CameraCapture> camera_;
    QVideoSink* sink_;
    QString folder_;
    Finished finished_;
    std::function<void()> cancelled_;
    State state_ = State::Live;
    bool videoMode_ = false;
    bool started_ = false;
    CameraResult captured_;
    QImage frame_;
    QImage review_;
    QToolButton* close_;
    QPushButton* photoMode_;
    QPushButton* videoModeButton_;
    QAbstractButton* shutter_;
    QPushButton* retake_;
    QPushButton* use_;
    QLabel* status_;
    QLabel* timer_;
};

} // namespace qm
