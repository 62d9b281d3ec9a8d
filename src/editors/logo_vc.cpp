/*
 * Runs the logo editor: a preview of the chosen logo above two grids, the built-in logos tinted in
 * the stored logo colour and the user's own pictures, with entry 0 kept as an add tile. The choice
 * lives in two fields, bool_ (a custom logo) and showInt_ (its row in that grid). Taps, imports
 * and deletions change them, and showPreview displays the choice and moves the grids' check marks.
 * An import goes through the photo permission, a picker, LogoCropVC and then cropped, which adds
 * and saves the logo. Save and back both store the choice and close.
 */
#include "editors/logo_vc.h"

#include "core/settings_store.h"
#include "editors/logo_cell_delegate.h"
#include "editors/logo_crop_vc.h"
#include "editors/logo_grid_model.h"
#include "editors/logo_preview.h"
#include "editors/long_press.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/main_queue.h"
#include "platform/permissions.h"
#include "platform/screen_metrics.h"
#include "stamp/custom_logo_store.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_composer.h"
#include "ui/media_picker.h"
#include "ui/navigation_bar.h"
#include "ui/photo_loader.h"
#include "ui/presenter.h"
#include "ui/table_section.h"
#include "ui/theme.h"

#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace qm {

namespace {

// The size in pixels at which each built-in logo is rendered for its grid cell.
constexpr int kCellPixels = 128;
/// Pictures are shown at most this large in the crop step; the crop itself is cut from the full picture.
constexpr int kCropSourceSide = 2048;

// A wrapping icon grid with no selection, since the check state marks the choice, and no scroll
// bars: fitGrids sets its height to hold every row, so the page scrolls instead of the grid.
QListView* makeGrid(const char* name, const QString& accessibleName, LogoGridModel* model,
                    LogoCellDelegate* delegate, QWidget* parent) {
    auto* grid = new QListView(parent);
    grid->setObjectName(name);
    grid->setAccessibleName(accessibleName);
    grid->setModel(model);
    grid->setItemDelegate(delegate);
    grid->setViewMode(QListView::IconMode);
    grid->setFlow(QListView::LeftToRight);
    grid->setWrapping(true);
    grid->setResizeMode(QListView::Adjust);
    grid->setMovement(QListView::Static);
    grid->setUniformItemSizes(true);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setProperty("kind", "card");
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return grid;
}

// The stored logo colour, or black when none is stored.
Color logoColor(const SettingsStore& store) {
    return store.loadColor("setlogoColor").value_or(Color::black());
}

} // namespace

// Renders built-in logo `index` from its SVG file into a transparent image whose longer side is
// `pixels`, keeping the drawing's proportions: a 200 by 100 drawing at 128 becomes 128 by 64. An
// index past the list, or an SVG that is not valid, gives a null image.
QImage LogoVC::builtInLogo(std::size_t index, int pixels) {
    const auto& names = StampComposer::builtInLogoNames();
    if (index >= names.size())
        return {};
    const auto path = AppPaths::resourcesDir() / "logos" / (std::string(names[index]) + ".svg");
    QSvgRenderer svg(QString::fromStdString(path.string()));
    if (!svg.isValid())
        return {};
    const QSize size = QSizeF(svg.defaultSize()).scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatio).toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

LogoVC::LogoVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)), page_(new QScrollArea(this)), save_(nullptr),
      logoBackView_(new LogoPreview), collviewLogo_(nullptr), collViewCustomLogo_(nullptr),
      builtInModel_(new LogoGridModel(this)), customModel_(new LogoGridModel(this)),
      delegate_(new LogoCellDelegate(this)) {
    setObjectName("LogoVC");
    auto* bar = new NavigationBar(tr("Logo"), true, this);
    bar->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    save_ = NavigationBar::makeTextButton(tr("Save"), bar);
    save_->setObjectName("btnSavr");
    bar->addAction(save_);
    connect(bar, &NavigationBar::backClicked, this, &LogoVC::goBack);
    connect(save_, &QToolButton::clicked, this, [this] { saveAndClose(); });

    QVBoxLayout* column = makeGroupedPage(page_, Theme::space(2));
    QWidget* content = page_->widget();
    auto* previewRow = new QHBoxLayout;
    previewRow->addStretch(1);
    previewRow->addWidget(logoBackView_);
    previewRow->addStretch(1);
    column->addLayout(previewRow);

    collviewLogo_ = makeGrid("collviewLogo", tr("Logos"), builtInModel_, delegate_, content);
    collViewCustomLogo_ = makeGrid("collViewCustomLogo", tr("Your logos"), customModel_, delegate_, content);
    auto* builtInSection = new TableSection(tr("LOGOS"), content);
    builtInSection->setHeaderHeight(Theme::space(5));
    auto* customSection = new TableSection(tr("YOUR LOGOS"), content);
    customSection->setHeaderHeight(Theme::space(5));
    column->addWidget(builtInSection);
    auto* builtInBox = new QVBoxLayout;
    builtInBox->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    builtInBox->addWidget(collviewLogo_);
    column->addLayout(builtInBox);
    column->addWidget(customSection);
    auto* customBox = new QVBoxLayout;
    customBox->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    customBox->addWidget(collViewCustomLogo_);
    column->addLayout(customBox);
    auto* hint = new QLabel(tr("Tap + to add a picture of your own. Press and hold one of yours (or press "
                               "Delete) to remove it."),
                            content);
    hint->setObjectName("lblCustomHint");
    hint->setProperty("role", "caption");
    hint->setWordWrap(true);
    hint->setContentsMargins(Theme::margin * 2, Theme::space(1), Theme::margin * 2, 0);
    column->addWidget(hint);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(page_, 1);

    // Both a click and keyboard activation choose the row, through the member function passed for
    // that grid.
    const auto tap = [this](QListView* grid, void (LogoVC::*choose)(int)) {
        connect(grid, &QListView::clicked, this,
                [this, choose](const QModelIndex& i) { (this->*choose)(i.row()); });
        connect(grid, &QListView::activated, this,
                [this, choose](const QModelIndex& i) { (this->*choose)(i.row()); });
    };
    tap(collviewLogo_, &LogoVC::chooseBuiltIn);
    tap(collViewCustomLogo_, &LogoVC::chooseCustom);
    // A long press on the custom grid offers to delete the row under it. Empty space gives an
    // invalid index and is ignored, and offerDelete refuses the add tile.
    auto* press = new LongPress(collViewCustomLogo_, *services_.queue);
    connect(press, &LongPress::recognized, this, [this](const QModelIndex& index) {
        if (index.isValid())
            offerDelete(index.row());
    });

    // Order matters here: arrImage_ is loaded before the stored choice is read, and both grids are
    // filled before showPreview sets their check marks.
    loadCustomLogos();
    bool_ = services_.store->getBool("getCollviewBool");
    const std::int64_t stored = services_.store->getInt("getSelectedImageIndex");
    // A stored index that is negative or does not fit in an int becomes -1, which shows no logo.
    showInt_ = stored >= 0 && stored <= std::numeric_limits<int>::max() ? static_cast<int>(stored) : -1;
    reloadBuiltIn();
    reloadCustom();
    showPreview();
    scrollToChoice();
}

void LogoVC::loadCustomLogos() {
    SettingsStore& store = *services_.store;
    CustomLogoStore::ensureAddTile(store);
    arrImage_ = CustomLogoStore::loadCustomLogos(store);
    if (arrImage_.empty()) {
        // Files that cannot be read leave the list empty: a new add tile keeps entry 0 an add tile.
        CustomLogoStore::appendCustomLogos(store, {CustomLogoStore::addTileImage()});
        arrImage_ = CustomLogoStore::loadCustomLogos(store);
    }
}

// Each time the screen comes back into view, the custom grid is rebuilt from arrImage_.
void LogoVC::viewWillAppear() {
    reloadCustom();
}

void LogoVC::showPreview() {
    QImage image;
    QString description;
    // A custom row from 1 upward reads arrImage_, and a built-in row renders its SVG at
    // previewPixels and tints it. Anything else, including row 0 (the add tile) and -1, leaves the
    // image null, described as "None". The custom grid gets a check mark only when such an image
    // was found, and the built-in grid is unchecked while a custom logo is chosen.
    if (bool_) {
        if (showInt_ >= 1 && static_cast<std::size_t>(showInt_) < arrImage_.size())
            image = arrImage_[static_cast<std::size_t>(showInt_)];
        description = tr("Your logo %1").arg(showInt_);
    } else if (showInt_ >= 0) {
        image = builtInLogo(static_cast<std::size_t>(showInt_), previewPixels);
        if (!image.isNull())
            image = StampComposer::tintLogo(logoColor(*services_.store), image);
        description = tr("Logo %1").arg(showInt_ + 1);
    }
    logoBackView_->setImage(image, image.isNull() ? tr("None") : description);
    builtInModel_->setCheckedRow(bool_ ? -1 : showInt_);
    customModel_->setCheckedRow(bool_ && !image.isNull() && showInt_ >= 1 ? showInt_ : -1);
}

void LogoVC::reloadBuiltIn() {
    const Color tint = logoColor(*services_.store);
    std::vector<LogoGridModel::Item> items;
    const auto& names = StampComposer::builtInLogoNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        items.push_back(
            {StampComposer::tintLogo(tint, builtInLogo(i, kCellPixels)), tr("Logo %1").arg(i + 1)});
    builtInModel_->setItems(std::move(items));
    fitGrids();
}

void LogoVC::reloadCustom() {
    std::vector<LogoGridModel::Item> items;
    for (std::size_t i = 0; i < arrImage_.size(); ++i)
        items.push_back({arrImage_[i], i == 0 ? tr("Add a logo") : tr("Your logo %1").arg(i)});
    // The checked row is read before the reset and set again afterwards by number, passing through
    // -1 first, so the mark lands on whichever picture now sits at that row.
    const int checked = customModel_->checkedRow();
    customModel_->setItems(std::move(items));
    customModel_->setCheckedRow(-1);
    customModel_->setCheckedRow(checked);
    fitGrids();
}

// Out-of-range rows are ignored; otherwise the built-in row becomes the choice, which is not
// stored until the screen saves.
void LogoVC::chooseBuiltIn(int row) {
    if (row < 0 || row >= builtInModel_->rowCount())
        return;
    bool_ = false;
    showInt_ = row;
    showPreview();
}

void LogoVC::chooseCustom(int row) {
    // Row 0 is the add tile, so it starts an import instead of choosing a logo.
    if (row == 0) {
        importLogo();
        return;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= arrImage_.size())
        return;
    bool_ = true;
    showInt_ = row;
    showPreview();
}

void LogoVC::importLogo() {
    showPreview();
    const Permissions* permissions = services_.permissions;
    // With no permissions service, the library counts as authorized.
    const PhotoAuthorization state =
        permissions ? permissions->photoLibrary() : PhotoAuthorization::Authorized;
    if (state == PhotoAuthorization::NotDetermined && permissions) {
        // Asked first; the answer decides as a known state does.
        QPointer<LogoVC> self = this;
        // The callback holds only a QPointer, so an answer that arrives after this screen is
        // destroyed does nothing.
        permissions->requestPhotoAuthorization([self](PhotoAuthorization answer) {
            if (self)
                self->actOnLibraryAccess(answer);
        });
        return;
    }
    actOnLibraryAccess(state);
}

void LogoVC::actOnLibraryAccess(PhotoAuthorization state) {
    // Restricted or denied: an alert whose Settings button opens a second alert that names the
    // library folder and tells the user how to grant access; Cancel only closes it.
    if (state == PhotoAuthorization::Restricted || state == PhotoAuthorization::Denied) {
        QPointer<LogoVC> self = this;
        presenter().showAlert({QStringLiteral("Photo Library Unavailable"),
                               QStringLiteral("Photo Library access is denied"),
                               {{QStringLiteral("Settings"), AlertButton::Style::Default,
                                 [self] {
                                     if (!self)
                                         return;
                                     self->presenter().showAlert(
                                         {tr("Change the access in your desktop"),
                                          tr("Quillmark needs to read %1. Allow it in your desktop's privacy "
                                             "settings or with the "
                                             "folder's permissions, then try again.")
                                              .arg(QString::fromStdString(AppPaths::libraryDir().string())),
                                          {{QStringLiteral("OK"), AlertButton::Style::Default, {}}}});
                                 }},
                                {QStringLiteral("Cancel"), AlertButton::Style::Cancel, {}}}});
        return;
    }
    // Partial access, or an answer still open, opens nothing.
    if (state != PhotoAuthorization::Authorized)
        return;
    QPointer<LogoVC> self = this;
    // The picker lists the library folder and returns the files through a QPointer-guarded
    // callback to picked.
    auto picker = std::make_unique<MediaPicker>(
        QString::fromStdString(AppPaths::libraryDir().string()), 1,
        [self](const QStringList& files) {
            if (self)
                self->picked(files);
        },
        presenter());
    presenter().present(std::move(picker), "LogoPicker", false);
}

void LogoVC::picked(const QStringList& files) {
    // Shown smaller; the region the user keeps is cut from the full picture, so a small region of a large
    // photo keeps all of its pixels.
    const QString file = files.isEmpty() ? QString() : files.front();
    // An empty selection, or a file that does not load, ends in a message, and no crop screen
    // opens.
    const QImage image =
        file.isEmpty() ? QImage()
                       : loadPhotoWithQt(file, QSize(kCropSourceSide, kCropSourceSide), Qt::KeepAspectRatio);
    if (image.isNull()) {
        presenter().showMessage({QStringLiteral("Please select proper image format")});
        return;
    }
    // A picture no larger than the shown copy is that copy; only a larger one is read again in full.
    const QSize stored = QImageReader(file).size();
    // The longer sides are compared: if a 4000 by 3000 file came back as 2048 by 1536, then 2048 <
    // 4000 and the crop step gets a reader for the full file. If the file's size cannot be read,
    // it gets no reader.
    const bool scaledDown = stored.isValid() && std::max(image.width(), image.height()) <
                                                    std::max(stored.width(), stored.height());
    QPointer<LogoVC> self = this;
    // The crop screen is built and presented on a later turn of the main queue, and skipped if
    // this screen is gone by then; its result comes back to cropped.
    services_.queue->post([self, image, file, scaledDown] {
        if (!self)
            return;
        auto crop = std::make_unique<LogoCropVC>(
            image,
            [self](std::optional<QImage> result) {
                if (self)
                    self->cropped(std::move(result));
            },
            *self->services_.queue, self->presenter(),
            scaledDown ? LogoCropVC::FullPicture(
                             [file] { return loadPhotoWithQt(file, QSize(), Qt::KeepAspectRatio); })
                       : LogoCropVC::FullPicture());
        self->presenter().present(std::move(crop), "LogoCropVC");
    });
}

void LogoVC::cropped(std::optional<QImage> image) {
    // A cancelled or empty crop adds nothing, and the preview and custom grid are redrawn.
    if (!image || image->isNull()) {
        showPreview();
        reloadCustom();
        return;
    }
    QImage logo = *image;
    // A logo whose longer side is over maximumLogoSide is scaled down to fit that side, keeping
    // its proportions.
    if (std::max(logo.width(), logo.height()) > maximumLogoSide)
        logo = logo.scaled(maximumLogoSide, maximumLogoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    arrImage_.push_back(logo);
    bool_ = true;
    // The new logo is the last row and becomes the choice, and it is saved at once together with
    // the grown list.
    showInt_ = static_cast<int>(arrImage_.size()) - 1;
    reloadCustom();
    showPreview();
    saveChoice();
    scrollToChoice();
}

void LogoVC::offerDelete(int row) {
    // Row 0, the add tile, and rows past the list are never offered for deletion.
    if (row < 1 || static_cast<std::size_t>(row) >= arrImage_.size())
        return;
    QPointer<LogoVC> self = this;
    presenter().showAlert({QStringLiteral("Are you sure want to delete this image?"),
                           QString(),
                           {{QStringLiteral("OK"), AlertButton::Style::Default,
                             [self, row] {
                                 if (self)
                                     self->removeCustom(row);
                             }},
                            {QStringLiteral("Cancel"), AlertButton::Style::Cancel, {}}}});
}

void LogoVC::removeCustom(int row) {
    if (row < 1 || static_cast<std::size_t>(row) >= arrImage_.size())
        return;
    arrImage_.erase(arrImage_.begin() + row);
    // Worked through: with row 3 chosen, deleting row 2 or row 3 both give 2. With row 1 chosen
    // and deleted, the index reaches 0, the add tile, so the choice falls back to built-in logo 0.
    // Deleting a row after the chosen one changes nothing.
    if (bool_ && showInt_ >= row) {
        // Deleting the chosen logo chooses the one before it; deleting an earlier one keeps the same logo.
        --showInt_;
        if (showInt_ <= 0) {
            bool_ = false;
            showInt_ = 0;
        }
    }
    // Nothing is written to the store here; the shorter list is stored the next time saveChoice
    // runs with a logo shown.
    reloadCustom();
    showPreview();
}

void LogoVC::saveChoice() {
    // Both flags store bool_, and then the index is stored. The width-to-height ratio (2.0 for an
    // image twice as wide as it is high) and the rewritten custom list are stored only while the
    // preview has an image, so a null preview leaves them as they were.
    SettingsStore& store = *services_.store;
    (void)store.setBool("getCollviewBool", bool_);
    (void)store.setBool("setImageColor", bool_);
    (void)store.setInt("getSelectedImageIndex", showInt_);
    const QImage& image = logoBackView_->image();
    if (image.isNull())
        return;
    (void)store.setDouble("getTopLogoWidthRatio", static_cast<double>(image.width()) / image.height());
    CustomLogoStore::rewriteCustomLogos(store, arrImage_);
}

bool LogoVC::saveAndClose() {
    // With no logo shown, the screen stays open and shows a message. Back goes through here as
    // well, so it cannot leave without a logo either.
    if (logoBackView_->image().isNull()) {
        presenter().showMessage({QStringLiteral("Please select a image")});
        return false;
    }
    saveChoice();
    presenter().pop(true);
    return true;
}

void LogoVC::goBack() {
    saveAndClose();
}

void LogoVC::fitGrids() {
    // Square cells a sixth of the screen wide, as many to a row as the card's width (the window's less
    // its margins) holds, the row's spare width shared out between them.
    const ScreenMetrics screen = ScreenMetrics::current();
    // Worked through: a 375-point-wide screen gives a side of 62. If the card were 343 wide, 343 /
    // 62 gives 5 columns of 68-point grid cells, and 12 items take 3 rows, 186 points high. An
    // empty model still reserves one row.
    const int side = std::max(48, static_cast<int>(screen.width / 6));
    const int width = std::max(side, static_cast<int>(screen.width) - 2 * Theme::margin);
    const int columns = std::max(1, width / side);
    delegate_->setSide(side);
    for (QListView* grid : {collviewLogo_, collViewCustomLogo_}) {
        grid->setGridSize(QSize(width / columns, side));
        const int rows = (grid->model()->rowCount() + columns - 1) / columns;
        grid->setFixedHeight(std::max(1, rows) * side);
        grid->doItemsLayout();
    }
}

void LogoVC::scrollToChoice() {
    QPointer<LogoVC> self = this;
    // Deferred to the main queue, so it runs after the current event, and it returns early if the
    // screen is already destroyed. The half-viewport margin scrolls the page until the chosen cell
    // sits about mid-view.
    services_.queue->post([self] {
        if (!self || self->showInt_ < 0)
            return;
        QListView* grid = self->bool_ ? self->collViewCustomLogo_ : self->collviewLogo_;
        const QModelIndex index = grid->model()->index(self->showInt_, 0);
        if (!index.isValid())
            return;
        const QRect item = grid->visualRect(index);
        const QPoint centre = grid->viewport()->mapTo(self->page_->widget(), item.center());
        self->page_->ensureVisible(centre.x(), centre.y(), 0, self->page_->viewport()->height() / 2);
    });
}

void LogoVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    const ScreenMetrics screen = ScreenMetrics::current();
    // The preview is 100/320 of the screen width, with a corner radius of 8/320 of it: a 375-point
    // screen gives 117 points (117.19 rounded) and a radius of 9.375.
    const int side = static_cast<int>(std::lround(screen.width * 100 / 320));
    logoBackView_->setFixedSize(side, side);
    logoBackView_->setCornerRadius(8 * screen.width / 320);
    // The grids are refitted too, since their cell size follows the screen width.
    fitGrids();
}

} // namespace qm
