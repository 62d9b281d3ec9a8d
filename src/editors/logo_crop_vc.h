#pragma once

#include "ui/screen.h"

#include <QImage>

#include <functional>
#include <future>
#include <optional>

class QPushButton;
class QToolButton;

namespace qm {

class CropView;
class MainQueue;

/// The crop step of a logo import: the picked picture with a crop rectangle that is square ("Square", the
/// default) or of any shape ("Free"). "Done" hands over the cropped picture (cut from the full-size picture
/// when the screen was given a way to read it), back (or Escape) a
/// cancellation; either is handed over on the main queue after the screen has gone.
class LogoCropVC : public Screen {
    Q_OBJECT
public:
    /// The cropped picture, or nothing when the crop was cancelled.
    using Finished = std::function<void(std::optional<QImage>)>;
    /// Reads the picture at its full size; a null image when it cannot.
    using FullPicture = std::function<QImage()>;

    /// `image` is what the crop step shows; when `full` is given (for a shown copy smaller than the picture),
    /// it is read on a worker thread from the start and "Done" cuts the region out of it instead of out of
    /// `image`, waiting for the read only if it has not finished.
    LogoCropVC(const QImage& image, Finished finished, MainQueue& queue, Presenter& presenter,
               FullPicture full = {}, QWidget* parent = nullptr);

    /// "Done".
    void done();
    /// Back: cancels.
    void goBack() override;
    /// "Square" (true) or "Free" (false).
    void setSquare(bool square);

    CropView* cropView() const { return view_; }
    QToolButton* doneButton() const { return done_; }
    QPushButton* squareButton() const { return square_; }
    QPushButton* freeButton() const { return free_; }

private:
    void finish(std::optional<QImage> result);

    Finished finished_;
    std::shared_future<QImage> full_; ///< invalid when no full picture was given
    MainQueue& queue_;
    CropView* view_;
    QToolButton* done_;
    QPushButton* square_;
    QPushButton* free_;
    bool closed_ = false;
};

} // namespace qm
