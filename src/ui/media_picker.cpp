/*
 * A picker screen that shows the photos and videos of one folder as a grid, newest first by
 * modification time. Clicks toggle files in an ordered selection of at most limit_ entries.
 * refreshBadges redraws every tile with its thumbnail, selection frame and order number, and
 * updates the Add button. Thumbnails are made on the global thread pool and handed back to the GUI
 * thread, where each is checked against its row before use. add() pops the screen and passes the
 * selection to picked_; goBack() pops and runs cancelled_. Each clears the other's callback.
 */
#include "ui/media_picker.h"

#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// The starting cell side in pixels, used until resizeEvent sets cells to a third of the width.
constexpr int kCell = 118;
constexpr int kFileRole = Qt::UserRole + 1;      ///< the item's file path
constexpr int kThumbnailRole = Qt::UserRole + 2; ///< its thumbnail, once made
constexpr int kBaseIconRole = Qt::UserRole + 3;  ///< the kind's icon shown until then

// Used both to list the folder and as the filter of the Other Folder dialog. A match against the
// video list chooses the placeholder icon and how the thumbnail is made.
const QStringList kPhotoPatterns = {"*.jpg",  "*.jpeg", "*.png",  "*.webp", "*.tif",
                                    "*.tiff", "*.bmp",  "*.heic", "*.heif", "*.avif"};
const QStringList kVideoPatterns = {"*.mp4", "*.mov", "*.m4v", "*.mkv", "*.avi", "*.webm", "*.3gp"};

/// The middle square of `image` scaled to `side` pixels.
QImage squareCrop(const QImage& image, int side) {
    if (image.isNull())
        return {};
    // KeepAspectRatioByExpanding makes the shorter side equal `side`, so the copy takes the
    // centre. For example, 400×300 at side 150 scales to 200×150 and keeps x 25..175.
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

} // namespace

MediaPicker::MediaPicker(const QString& folder, int limit, Picked picked, Presenter& presenter,
                         VideoThumbnail videoThumbnail, PhotoLoader photoLoader, QWidget* parent)
    : Screen(presenter, parent), folder_(folder), limit_(limit), picked_(std::move(picked)),
      videoThumbnail_(std::move(videoThumbnail)),
      photoLoader_(photoLoader ? std::move(photoLoader) : PhotoLoader(loadPhotoWithQt)),
      grid_(new QListWidget(this)), add_(new QPushButton(tr("Add"), this)) {
    setObjectName("multiPicker");
    auto* bar = new NavigationBar(tr("Library"), true, this);
    connect(bar, &NavigationBar::backClicked, this, &MediaPicker::goBack);
    QToolButton* other = NavigationBar::makeTextButton(tr("Other Folder…"), bar);
    other->setObjectName("btnOtherFolder");
    bar->addAction(other);
    // Each chosen file is toggled, so a file already selected is removed, and one past the limit
    // only shows a message. Add then runs if anything was chosen, and it does nothing when the
    // selection ended up empty.
    connect(other, &QToolButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, tr("Choose photos and videos"), folder_,
            tr("Photos and videos (%1)").arg((kPhotoPatterns + kVideoPatterns).join(QLatin1Char(' '))));
        for (const QString& file : files)
            toggle(file);
        if (!files.isEmpty())
            add();
    });

    grid_->setObjectName("pickerGrid");
    grid_->setAccessibleName(tr("Photos and videos"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setIconSize(QSize(kCell - 8, kCell - 8));
    grid_->setGridSize(QSize(kCell, kCell));
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    // Keyboard activation and mouse clicks both toggle the item's file in the selection.
    connect(grid_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { toggle(item->data(kFileRole).toString()); });
    connect(grid_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { toggle(item->data(kFileRole).toString()); });

    add_->setObjectName("btnAdd");
    add_->setProperty("kind", "primary");
    add_->setAccessibleName(tr("Add"));
    connect(add_, &QPushButton::clicked, this, &MediaPicker::add);

    empty_ = new QLabel(
        tr("No photos or videos here yet.\n\nPhotos and videos in %1 show here. Take one with the camera, "
           "copy some into that folder, or choose \u201cOther Folder\u2026\u201d to pick them anywhere.")
            .arg(QDir::toNativeSeparators(folder_)),
        this);
    empty_->setObjectName("lblEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setProperty("role", "caption");
    empty_->setContentsMargins(Theme::space(4), 0, Theme::space(4), 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, Theme::space(2));
    layout->setSpacing(Theme::space(1));
    bar->setFixedHeight(64);
    layout->addWidget(bar);
    layout->addWidget(grid_, 1);
    layout->addWidget(empty_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    bottom->addWidget(add_);
    layout->addLayout(bottom);

    QDir dir(folder_);
    // QDir::Time sorts by modification time, newest first, and QDir::Readable drops files that
    // cannot be read.
    QFileInfoList entries =
        dir.entryInfoList(kPhotoPatterns + kVideoPatterns, QDir::Files | QDir::Readable, QDir::Time);
    // Placeholder icons, kept in kBaseIconRole so that a tile can revert to its placeholder when
    // it has no thumbnail and is not selected.
    const QIcon video = TintedIcon::icon(QStringLiteral("ic_bg_"), Theme::inactive());
    const QIcon photo = TintedIcon::icon(QStringLiteral("placeholder"), Theme::tertiaryLabel());
    for (const QFileInfo& entry : entries) {
        const bool isVideo = QDir::match(kVideoPatterns, entry.fileName());
        auto* item = new QListWidgetItem(isVideo ? video : photo, QString(), grid_);
        item->setData(kFileRole, entry.absoluteFilePath());
        item->setData(kBaseIconRole, isVideo ? video : photo);
        item->setData(Qt::AccessibleTextRole, entry.fileName());
        item->setToolTip(entry.fileName());
        item->setSizeHint(QSize(kCell, kCell));
    }
    // An empty library says what is missing and where pictures come from, instead of a blank grid.
    grid_->setVisible(grid_->count() > 0);
    empty_->setVisible(grid_->count() == 0);
    // Draws the first state of the tiles and sets Add to disabled, since nothing is selected yet.
    refreshBadges();
    loadThumbnails();
}

void MediaPicker::loadThumbnails() {
    QPointer<MediaPicker> self = this;
    // Made large enough for three columns on a wide window.
    const int side = static_cast<int>(160 * devicePixelRatioF());
    for (int i = 0; i < grid_->count(); ++i) {
        const QString file = grid_->item(i)->data(kFileRole).toString();
        const bool video = QDir::match(kVideoPatterns, QFileInfo(file).fileName());
        // Without a frame grabber, videos are skipped and keep their placeholder icon.
        if (video && !videoThumbnail_)
            continue;
        // The task captures copies of both loaders and a QPointer rather than this, so the worker
        // reads no member of the screen.
        QThreadPool::globalInstance()->start([self, file, side, i, video, frame = videoThumbnail_,
                                              photo = photoLoader_] {
            QImage thumb = squareCrop(video ? frame(file, side)
                                            : photo(file, QSize(side, side), Qt::KeepAspectRatioByExpanding),
                                      side);
            if (thumb.isNull())
                return;
            // The finished thumbnail is posted as a queued call on qApp, so the grid is touched
            // only on the GUI thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, thumb, i, file] {
                    // By the time this runs, the screen may be gone or its rows changed, so the
                    // row must still exist and still hold the same file.
                    if (!self || i >= self->grid_->count() || self->grid_->item(i)->data(kFileRole) != file)
                        return;
                    self->grid_->item(i)->setData(kThumbnailRole, thumb);
                    self->refreshBadges();
                },
                Qt::QueuedConnection);
        });
    }
}

QImage MediaPicker::thumbnailAt(int row) const {
    const QListWidgetItem* item = grid_->item(row);
    // A row out of range gives a null item and so a null image.
    return item ? item->data(kThumbnailRole).value<QImage>() : QImage();
}

void MediaPicker::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // Three columns filling the width, whatever the window's size.
    const int cell = std::max(64, (width() - 10) / 3);
    grid_->setGridSize(QSize(cell, cell));
    grid_->setIconSize(QSize(cell - 6, cell - 6));
    // Every item's size hint follows the new cell size so that the grid reflows.
    for (int i = 0; i < grid_->count(); ++i)
        grid_->item(i)->setSizeHint(QSize(cell, cell));
    // Tiles are redrawn at the new icon size.
    refreshBadges();
}

void MediaPicker::toggle(const QString& file) {
    // A file already selected is removed, and the files after it move up one number. A new file is
    // appended unless the limit is reached; then only a message shows, for example "Maximum limit
    // is 3" with three already picked.
    const qsizetype at = selection_.indexOf(file);
    if (at >= 0) {
        selection_.removeAt(at);
    } else if (selection_.size() >= limit_) {
        presenter().showMessage({QStringLiteral("Maximum limit is %1").arg(limit_)});
        return;
    } else {
        selection_ << file;
    }
    refreshBadges();
}

void MediaPicker::refreshBadges() {
    const qreal ratio = devicePixelRatioF();
    const int side = grid_->iconSize().width();
    for (int i = 0; i < grid_->count(); ++i) {
        QListWidgetItem* item = grid_->item(i);
        const QString file = item->data(kFileRole).toString();
        const qsizetype order = selection_.indexOf(file);
        const QImage thumb = item->data(kThumbnailRole).value<QImage>();
        // A tile with no thumbnail and no selection gets back its placeholder icon, and no tile is
        // composed for it.
        if (thumb.isNull() && order < 0) {
            item->setIcon(item->data(kBaseIconRole).value<QIcon>());
            continue;
        }
        // The tile is sized in device pixels with the ratio set, so it stays sharp on high-density
        // screens.
        QImage tile(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(ratio);
        tile.fill(Theme::swatchEmpty());
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!thumb.isNull())
            painter.drawImage(QRectF(0, 0, side, side), thumb);
        else
            item->icon().paint(&painter, QRect(side / 4, side / 4, side / 2, side / 2));
        // order is the 0-based position in selection_ and is shown 1-based. A 4-pixel accent frame
        // edges the tile, and a 24-pixel circle 6 pixels from the top-right corner holds the
        // number.
        if (order >= 0) {
            painter.setPen(QPen(Theme::accent(), 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(2, 2, side - 4, side - 4));
            const QRectF badge(side - 30, 6, 24, 24);
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Theme::accent());
            painter.drawEllipse(badge);
            painter.setFont(Theme::font(Theme::Text::Caption));
            painter.drawText(badge, Qt::AlignCenter, QString::number(order + 1));
        }
        painter.end();
        item->setIcon(QIcon(QPixmap::fromImage(tile)));
        // Screen readers hear the selection number; the text is cleared once the file is
        // deselected.
        item->setData(Qt::AccessibleDescriptionRole,
                      order >= 0 ? tr("Selected, number %1").arg(order + 1) : QString());
    }
    // For example, two picked files read "Add 2". With nothing picked, the button reads "Add" and
    // is disabled.
    add_->setText(selection_.isEmpty() ? tr("Add") : tr("Add %1").arg(selection_.size()));
    add_->setAccessibleName(add_->text());
    add_->setEnabled(!selection_.isEmpty());
}

void MediaPicker::goBack() {
    // cancelled_ is moved out and picked_ cleared before popping, so neither callback can run
    // later, and the cancel handler runs only after the screen has gone.
    auto cancelled = std::move(cancelled_);
    picked_ = nullptr;
    Screen::goBack();
    if (cancelled)
        cancelled();
}

void MediaPicker::add() {
    if (selection_.isEmpty())
        return;
    // The selection is copied and the callback moved into locals before the pop, so the call
    // afterwards uses no member of the screen.
    const QStringList files = selection_;
    auto picked = std::move(picked_);
    cancelled_ = nullptr;
    presenter().pop(true);
    if (picked)
        picked(files);
}

} // namespace qm
