#pragma once

#include "ui/photo_loader.h"
#include "ui/screen.h"

#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace qm {

/// The multi-item picker: the photos and videos of a folder (the photo library) as a grid of thumbnails,
/// made off the GUI thread, newest first. Tapping an item selects it (its number in picked order shows on
/// it) or deselects it; past `limit` the limit message shows and the selection stays. "Add" hands the
/// picked files over in picked order; "Other Folder…" picks files anywhere through the desktop's dialog.
class MediaPicker : public Screen {
    Q_OBJECT
public:
    using Picked = std::function<void(const QStringList& files)>;
    /// A thumbnail of a video file about `side` pixels on its short side, or a null image; called on a
    /// worker thread.
    using VideoThumbnail = std::function<QImage(const QString& file, int side)>;

    /// Lists `folder`'s photos and videos (by extension); `picked` runs after the picker has closed. Photo
    /// thumbnails are decoded by `photoLoader` (Qt's readers when empty).
    MediaPicker(const QString& folder, int limit, Picked picked, Presenter& presenter,
                VideoThumbnail videoThumbnail = {}, PhotoLoader photoLoader = {}, QWidget* parent = nullptr);

    QListWidget* grid() const { return grid_; }
    /// Shown instead of the grid when the folder holds no photo or video.
    QLabel* emptyState() const { return empty_; }
    QStringList selection() const { return selection_; }
    /// The thumbnail made for the item in `row`; null until it is made, and for files that give none.
    QImage thumbnailAt(int row) const;
    /// Selects or deselects the item showing `file`, as a tap would.
    void toggle(const QString& file);
    /// "Add": closes the picker and hands over the selection (nothing when it is empty).
    void add();
    /// Runs after the picker has closed without handing anything over (back, Escape, the edge swipe).
    void setCancelHandler(std::function<void()> cancelled) { cancelled_ = std::move(cancelled); }
    /// Back: closes the picker, then the cancel handler runs.
    void goBack() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshBadges();
    void loadThumbnails();

    QString folder_;
    int limit_;
    Picked picked_;
    std::function<void()> cancelled_;
    VideoThumbnail videoThumbnail_;
    PhotoLoader photoLoader_;
    QListWidget* grid_;
    QLabel* empty_ = nullptr;
    QPushButton* add_;
    QStringList selection_;
};

} // namespace qm
