#pragma once

#include "editors/position_drag_handler.h"
#include "pipeline/app_services.h"
#include "stamp/stamp_position.h"
#include "ui/screen.h"

#include <QPointer>

#include <memory>

class QToolButton;

namespace qm {

class CoachMarkOverlay;
class NavigationBar;
class PositionNamePanel;
class PositionPreview;
class PositionSliderPanel;

/// The position editor: how the stamp and the date stamp sit on a picture. Three tabs (`selectedTab`):
/// 0 "Stamp Size", 1 "Stamp Transparency", 2 "Stamp Position". The upper part is a live preview over the
/// sample picture with both overlays rendered by the stamp engine at their size, opacity and position; the
/// lower panel holds the tab's controls. On the position tab either overlay can be dragged; its position name
/// follows the drag. Nothing is written while a slider moves or a drag runs: leaving the screen ("Save",
/// "Back", Escape) stores the current tab's values. With the date stamp off its controls are hidden.
///
/// `navigationBool` is true when the home screen opens the editor and false from the date settings; the
/// editor shows and edits both elements either way.
class PositionVC : public Screen {
    Q_OBJECT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab)
    Q_PROPERTY(bool navigationBool READ navigationBool WRITE setNavigationBool)
public:
    enum Tab { SizeTab = 0, TransparencyTab = 1, PositionTab = 2 };
    using Element = PositionPreview::Element;
    /// How long the sliders rest before the resized overlays are rendered again at their new pixel size.
    static constexpr int renderDelayMs = 120;

    PositionVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);
    ~PositionVC() override;

    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tab) { selectedTab_ = tab; }
    bool navigationBool() const { return navigationBool_; }
    void setNavigationBool(bool fromHome) { navigationBool_ = fromHome; }

    void viewWillAppear() override;
    void viewDidAppear() override;
    /// `btnBack:` (and Escape): saves the tab's values, then pops.
    void goBack() override;
    /// `btnSave:`: the same.
    void save();

    PositionPreview* preview() const { return backView_; }
    PositionDragHandler* dragHandler() const { return drag_; }
    PositionSliderPanel* sizePanel() const { return sliderView_; }
    PositionSliderPanel* transparencyPanel() const { return viewTrans_; }
    PositionNamePanel* positionPanel() const { return viewPosi_; }
    NavigationBar* navigationBar() const { return navigationBar_; }
    QToolButton* saveButton() const { return btnSave_; }
    /// The one-time hint while it is up.
    CoachMarkOverlay* coachMark() const;

    /// The picture area's height for the tab shown: the screen height less the bar, the tab's panel and, on
    /// a device with a notch, the 34-point home indicator.
    double pictureHeight() const;
    /// The tab's panel height (with the date stamp shown / not shown: size 80 / 40, transparency 130 / 65,
    /// position 60 / 30 reference points).
    double panelHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        std::string name;
        PositionOffsets offsets;
    };
    /// Where an element is placed now: by its last drag once it has been dragged to one of the nine
    /// positions, else by its stored name and offsets.
    Placement placement(Element element) const;
    void load();
    void setUpTab();
    void layoutAreas();
    /// Sizes and places one overlay from its slider and its stored name and offsets (`stampSize:`,
    /// `dateSize:`); the view is only moved, the render follows when the slider rests.
    void applySize(Element element);
    void applySizes();
    void applyTransparency();
    void scheduleRender();
    void showCoachMark();
    void writeSettings();

    AppServices services_;
    int selectedTab_ = SizeTab;
    bool navigationBool_ = true;
    bool loaded_ = false;
    bool dateShown_ = false;
    unsigned renderGeneration_ = 0;
    Placement stampPlacement_;
    Placement datePlacement_;
    NavigationBar* navigationBar_;
    QToolButton* btnSave_;
    PositionPreview* backView_;
    PositionSliderPanel* sliderView_;
    PositionSliderPanel* viewTrans_;
    PositionNamePanel* viewPosi_;
    PositionDragHandler* drag_ = nullptr;
    QPointer<CoachMarkOverlay> coachMark_;
};

} // namespace qm
