#pragma once

#include "pipeline/app_services.h"
#include "platform/permissions.h"
#include "ui/screen.h"

#include <QImage>
#include <QStringList>

#include <optional>
#include <vector>

class QListView;
class QScrollArea;
class QToolButton;

namespace qm {

class LogoCellDelegate;
class LogoGridModel;
class LogoPreview;

/// The logo editor: one of the 28 built-in logos (`collviewLogo`, tinted in the logo colour) or one of the
/// user's own pictures (`collViewCustomLogo`, the add tile first). Tapping the add tile imports a picture
/// from the library picker (or, through it, the desktop's file dialog) and crops it; a long press (or
/// Delete) on one of the user's logos offers to delete it. The choice stays in the screen until it saves
/// (save, back, or a finished import), which writes "getCollviewBool", "setImageColor",
/// "getSelectedImageIndex", the logo's width ratio and the custom logo files.
class LogoVC : public Screen {
    Q_OBJECT
public:
    /// The longest side, in pixels, an imported logo is kept at.
    static constexpr int maximumLogoSide = 1024;
    /// The longer side, in pixels, of a built-in logo in the preview (and so its stored width ratio).
    static constexpr int previewPixels = 256;

    LogoVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewWillAppear() override;
    /// `btnBack:`: the same as `btnSavr:`.
    void goBack() override;
    /// `btnSavr:`: saves and goes back, or says "Please select a image" when the preview is empty.
    bool saveAndClose();

    /// A tap on built-in logo `row`.
    void chooseBuiltIn(int row);
    /// A tap on entry `row` of the custom list (row 0, the add tile, imports).
    void chooseCustom(int row);
    /// The add tile: checks library access (asking first while it is not determined), then opens the picker.
    void importLogo();
    /// The picker's result: the picture is read and the crop step opens (on the main queue); the crop is
    /// cut from the full-size picture, then kept at most maximumLogoSide.
    void picked(const QStringList& files);
    /// The crop step's result (nothing when cancelled).
    void cropped(std::optional<QImage> image);
    /// The long press on custom entry `row`: asks whether to delete it (never for the add tile).
    void offerDelete(int row);

    bool customChosen() const { return bool_; }
    int chosenIndex() const { return showInt_; }
    const std::vector<QImage>& customLogos() const { return arrImage_; }
    LogoPreview* preview() const { return logoBackView_; }
    QListView* builtInGrid() const { return collviewLogo_; }
    QListView* customGrid() const { return collViewCustomLogo_; }
    LogoGridModel* builtInModel() const { return builtInModel_; }
    LogoGridModel* customModel() const { return customModel_; }
    QToolButton* saveButton() const { return save_; }

    /// Built-in logo `index` drawn `pixels` on its longer side, not tinted; null when the artwork is missing.
    static QImage builtInLogo(std::size_t index, int pixels);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// What library access `state` leads to: the picker, the access alert, or nothing.
    void actOnLibraryAccess(PhotoAuthorization state);

    void loadCustomLogos();
    void showPreview();
    void reloadBuiltIn();
    void reloadCustom();
    void fitGrids();
    void scrollToChoice();
    void saveChoice();
    void removeCustom(int row);

    AppServices services_;
    std::vector<QImage> arrImage_;
    bool bool_ = false;
    int showInt_ = 0;
    QScrollArea* page_;
    QToolButton* save_;
    LogoPreview* logoBackView_;
    QListView* collviewLogo_;
    QListView* collViewCustomLogo_;
    LogoGridModel* builtInModel_;
    LogoGridModel* customModel_;
    LogoCellDelegate* delegate_;
};

} // namespace qm
