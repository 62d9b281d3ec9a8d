/*
 * Runs the stamp position editor: one screen with three tabs chosen by selectedTab_, for size
 * sliders, transparency sliders, and dragging overlays into position. load() runs on the first
 * viewWillAppear and reads settings into the slider panels, the stored placements and a
 * PositionDragHandler. After that, layoutAreas sizes the picture and panels for the window,
 * applySizes places each overlay's frame from its size slider and placement, and the preview's
 * render() redraws the images. Size changes re-render after a delay, while transparency changes
 * only set view opacity. Save, and Back too, writes only the open tab's settings and pops the
 * screen.
 */
#include "editors/position_vc.h"

#include "core/settings_store.h"
#include "editors/position_name_panel.h"
#include "editors/position_preview.h"
#include "editors/position_slider_panel.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_composer.h"
#include "stamp/stamp_overlays.h"
#include "ui/coach_mark_overlay.h"
#include "ui/navigation_bar.h"
#include "ui/overlay_image_view.h"
#include "ui/presenter.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

using Row = PositionSliderPanel::Row;

const QString kHint = QStringLiteral(
    "For changing stamp position please move stamp using pan gesture on screen where you want to put your "
    "stamp.");

// Any tab other than transparency and position, including an out-of-range number, is titled as the
// size tab.
QString tabTitle(int tab) {
    switch (tab) {
    case PositionVC::TransparencyTab:
        return QStringLiteral("Stamp Transparency");
    case PositionVC::PositionTab:
        return QStringLiteral("Stamp Position");
    default:
        return QStringLiteral("Stamp Size");
    }
}

// The preset an element is in: the index of the name it is placed by, so that saving without a drag keeps it
// where it shows even when the stored index names another preset (a fresh installation's date stamp, names
// repaired from older versions). An unknown name places like "Bottom Left".
int presetIndex(const std::string& name) {
    const int index = StampPosition::indexOf(name);
    return index >= 0 ? index : StampPosition::indexOf("Bottom Left");
}

// Where an element's position is stored. The stamp's edge keys are crosswise: "setYvalue" is horizontal.
struct PositionKeys {
    const char* horizontal;
    const char* horizontalCentre;
    const char* vertical;
    const char* verticalCentre;
    const char* index;
    const char* name;
};
constexpr PositionKeys kStampKeys{"setYvalue",       "setXvalueCenter", "setXvalue",
                                  "setYvalueCenter", "getPositionInt",  "position"};
constexpr PositionKeys kDateKeys{"setdateXvalue",       "setDateXvalueCenter", "setDateYvalue",
                                 "setDateYvalueCenter", "getDSlocationInt",    "getDatePosition"};

// Edge and centre offsets get the same number: the name decides which of them places the element.
void writePosition(SettingsStore& store, const PositionDrag::Saved& saved, const PositionKeys& keys) {
    store.setInt(keys.horizontal, saved.horizontal);
    store.setInt(keys.horizontalCentre, saved.horizontal);
    store.setInt(keys.vertical, saved.vertical);
    store.setInt(keys.verticalCentre, saved.vertical);
    store.setInt(keys.index, saved.index);
    store.setString(keys.name, saved.name);
}

// Elements and slider rows have matching members but are separate enums, so this converts between
// them.
Row rowOf(PositionVC::Element element) {
    return element == PositionVC::Element::Stamp ? Row::Stamp : Row::Date;
}

} // namespace

PositionVC::PositionVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(tabTitle(SizeTab), true, this)),
      btnSave_(NavigationBar::makeTextButton(tr("Save"), this)), backView_(new PositionPreview(this)),
      sliderView_(new PositionSliderPanel(
          "sliderView", {"sliderStamp", "lblStampSize", "lblStampSizePerc", tr("Stamp Size")},
          {"sliderDate", "lblDateSize", "lblDateSizePerc", tr("Date Size")}, 1, 100, 1, this)),
      viewTrans_(new PositionSliderPanel(
          "viewTrans", {"sliderTransStamp", "lblTrans", "lblTransPerc", tr("Stamp Transparency")},
          {"sliderTransDate", "lblDateTrans", "lblDateTrancePer", tr("Date Transparency")}, 0, 1, 100, this)),
      viewPosi_(new PositionNamePanel(this)) {
    setObjectName("PositionVC");
    btnSave_->setObjectName("btnSave");
    navigationBar_->addAction(btnSave_);
    // Elements are dragged close to the left edge, where the back swipe would take the drag.
    setEdgeSwipeEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addWidget(backView_);
    layout->addWidget(sliderView_);
    layout->addWidget(viewTrans_);
    layout->addWidget(viewPosi_);
    layout->addStretch(1);
    connect(navigationBar_, &NavigationBar::backClicked, this, &PositionVC::goBack);
    connect(btnSave_, &QToolButton::clicked, this, &PositionVC::save);
    // A size change moves the overlay's view at once but renders only after the delay in
    // scheduleRender, so a fast slide renders once at its end.
    connect(sliderView_, &PositionSliderPanel::valueChanged, this, [this](Row row, double) {
        applySize(row == Row::Stamp ? Element::Stamp : Element::Date);
        scheduleRender();
    });
    // applyTransparency takes no arguments, so the row and value are dropped and both opacities
    // are reapplied.
    connect(viewTrans_, &PositionSliderPanel::valueChanged, this, &PositionVC::applyTransparency);
}

PositionVC::~PositionVC() {
    delete coachMark_.data();
}

CoachMarkOverlay* PositionVC::coachMark() const {
    return coachMark_;
}

void PositionVC::viewWillAppear() {
    // Settings are read only on the first appearance. Later appearances keep the slider and drag
    // state of this session.
    if (!loaded_)
        load();
    layoutAreas();
    applySizes();
    backView_->render();
    // Laid out again on the next turn, once the screen has its final size.
    QPointer<PositionVC> self = this;
    services_.queue->post([self] {
        // The screen may have been destroyed before the queued task runs.
        if (!self)
            return;
        self->layoutAreas();
        self->applySizes();
        self->backView_->render();
    });
}

void PositionVC::viewDidAppear() {
    backView_->setOverlaysVisible(true);
    // The hint is offered only when the position tab is open.
    if (selectedTab_ == PositionTab)
        showCoachMark();
}

void PositionVC::load() {
    loaded_ = true;
    // An out-of-range tab number is pulled into 0..2 before it indexes titles and heights.
    selectedTab_ = std::clamp(selectedTab_, 0, 2);
    const SettingsStore& store = *services_.store;
    dateShown_ = store.getBool("getDateTimeStamp");
    stampPlacement_ = {StampPosition::stampPositionName(store), StampPosition::stampOffsets(store)};
    datePlacement_ = {StampPosition::datePositionName(store), StampPosition::dateOffsets(store)};
    // Each drag starts from its element's preset index and its stored xe and ye offsets. The
    // handler is a child of this screen.
    drag_ = new PositionDragHandler(
        *backView_,
        PositionDrag(presetIndex(stampPlacement_.name), stampPlacement_.offsets.xe,
                     stampPlacement_.offsets.ye),
        PositionDrag(presetIndex(datePlacement_.name), datePlacement_.offsets.xe, datePlacement_.offsets.ye),
        this);
    connect(drag_, &PositionDragHandler::positionNamed, this, [this](Element element, const QString& name) {
        if (element == Element::Stamp)
            viewPosi_->setStampName(name);
        else
            viewPosi_->setDateName(name);
    });
    // Before any drag, the stored names are shown as they are, even an unknown one that
    // presetIndex places as Bottom Left.
    viewPosi_->setStampName(QString::fromStdString(stampPlacement_.name));
    viewPosi_->setDateName(QString::fromStdString(datePlacement_.name));
    backView_->setOverlays(std::make_shared<const StampOverlays>(store, ScreenMetrics::current().width));

    // Stored sizes are whole percents. Stored transparencies are percents divided by 100 into
    // opacities, so 45 becomes 0.45.
    sliderView_->setValue(Row::Stamp, static_cast<double>(store.getInt("setStampSliderValue")));
    sliderView_->setValue(Row::Date, static_cast<double>(store.getInt("setDateSliderValue")));
    viewTrans_->setValue(Row::Stamp, static_cast<double>(store.getInt("setStampTransValue")) / 100);
    viewTrans_->setValue(Row::Date, static_cast<double>(store.getInt("setDateTransValue")) / 100);
    setUpTab();
    // Needed because setValue emits nothing; without this call the loaded opacities would never
    // reach the views.
    applyTransparency();
}

void PositionVC::setUpTab() {
    navigationBar_->setTitle(tabTitle(selectedTab_));
    sliderView_->setVisible(selectedTab_ == SizeTab);
    viewTrans_->setVisible(selectedTab_ == TransparencyTab);
    viewPosi_->setVisible(selectedTab_ == PositionTab);
    // Only on the position tab can the overlays be dragged or take focus.
    drag_->setEnabled(selectedTab_ == PositionTab);
    sliderView_->setDateRowVisible(dateShown_);
    viewTrans_->setDateRowVisible(dateShown_);
    viewPosi_->setDateRowVisible(dateShown_);
    if (selectedTab_ == PositionTab) {
        // Tab moves keyboard focus from Save to the stamp overlay, then to the date overlay.
        setTabOrder(btnSave_, backView_->view(Element::Stamp));
        setTabOrder(backView_->view(Element::Stamp), backView_->view(Element::Date));
    }
}

double PositionVC::panelHeight() const {
    // Rows are indexed by tab and columns by whether the date row is shown. For example, tab row 1
    // with the date shown asks for 130 before scaling.
    static constexpr double heights[3][2] = {{40, 80}, {65, 130}, {30, 60}};
    const double scaled =
        ScreenScaling::scaledLength(heights[std::clamp(selectedTab_, 0, 2)][dateShown_ ? 1 : 0]);
    // On a small window the scaled height is less than the panel's rows need; the picture gives way.
    const QWidget* panel = selectedTab_ == SizeTab           ? static_cast<const QWidget*>(sliderView_)
                           : selectedTab_ == TransparencyTab ? static_cast<const QWidget*>(viewTrans_)
                                                             : static_cast<const QWidget*>(viewPosi_);
    return std::max(scaled, static_cast<double>(panel->minimumSizeHint().height()));
}

double PositionVC::pictureHeight() const {
    // When the screen has a notch, 34 points are set aside at the bottom for the indicator.
    const double indicator = ScreenScaling::hasNotch() ? 34 : 0;
    // For example, a height of 800 with a 44-point bar, a 60-point panel and no notch leaves 696
    // for the picture.
    return ScreenMetrics::current().height - ScreenScaling::navigationBarHeight() - panelHeight() - indicator;
}

void PositionVC::layoutAreas() {
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    // Fonts first: the panel's height needs what its rows take at the window's size.
    sliderView_->applyMetrics();
    viewTrans_->applyMetrics();
    viewPosi_->applyMetrics();
    // Clamped at zero, because on a short window the bar and panel can take more than the screen's
    // height.
    backView_->setFixedHeight(std::max(0, static_cast<int>(pictureHeight())));
    // Rounded up so the panels are never shorter than the height panelHeight asked for.
    const int panel = static_cast<int>(std::ceil(panelHeight()));
    for (QWidget* w : {static_cast<QWidget*>(sliderView_), static_cast<QWidget*>(viewTrans_),
                       static_cast<QWidget*>(viewPosi_)})
        w->setFixedHeight(panel);
    // Activating the layout applies the fixed heights now, so the preview's width and size read by
    // applySizes right after are current.
    layout()->activate();
}

PositionVC::Placement PositionVC::placement(Element element) const {
    // Before load there is no drag handler, so the stored placement is used.
    if (drag_) {
        const PositionDrag& drag = drag_->drag(element);
        // A drag's name is used only when it is a known preset. Its x and y offsets then fill all
        // four offsets, matching how writePosition stores one number for edge and centre.
        if (StampPosition::indexOf(drag.name()) >= 0) {
            const double x = drag.horizontalOffset(), y = drag.verticalOffset();
            return {drag.name(), {x, y, x, y}};
        }
    }
    return element == Element::Stamp ? stampPlacement_ : datePlacement_;
}

void PositionVC::applySize(Element element) {
    const StampOverlays* overlays = backView_->overlays();
    // There are no overlays before load, and no date frame is placed while the date stamp is off.
    if (!overlays || (element == Element::Date && !dateShown_))
        return;
    const QSizeF source = element == Element::Stamp ? overlays->stampSize() : overlays->dateSize();
    // The overlay's size comes from the slider's percent, its source size and the picture's width.
    const QSizeF size =
        StampComposer::scaleOverlay(sliderView_->value(rowOf(element)), source, backView_->width(), true);
    const Placement where = placement(element);
    backView_->setFrame(
        element, {StampPosition::placeOverlay(backView_->size(), size, where.name, where.offsets), size});
}

void PositionVC::applySizes() {
    applySize(Element::Date);
    applySize(Element::Stamp);
}

void PositionVC::applyTransparency() {
    backView_->setOpacity(Element::Stamp, viewTrans_->value(Row::Stamp));
    // The date opacity is left as it is while the date stamp is off.
    if (dateShown_)
        backView_->setOpacity(Element::Date, viewTrans_->value(Row::Date));
}

void PositionVC::scheduleRender() {
    // Each call raises the generation, and only the callback whose generation is still current
    // renders. For example, calls 5, 6 and 7 within the delay: callbacks 5 and 6 find generation 7
    // and do nothing.
    const unsigned generation = ++renderGeneration_;
    QPointer<PositionVC> self = this;
    services_.queue->after(renderDelayMs, [self, generation] {
        if (self && self->renderGeneration_ == generation)
            self->backView_->render();
    });
}

void PositionVC::showCoachMark() {
    // Started on the next turn, after the stack has given the screen its focus: the hint takes it.
    QPointer<PositionVC> self = this;
    services_.queue->post([self] {
        // The store flag is set as soon as the hint is created, so the hint appears only while the
        // flag is unset and never twice on one screen.
        if (!self || self->coachMark_ || self->services_.store->getBool("setShowOnboarding"))
            return;
        self->coachMark_ = new CoachMarkOverlay(self->window(), self->backView_->view(Element::Stamp), kHint,
                                                QStringLiteral("Ok"));
        self->services_.store->setBool("setShowOnboarding", true);
    });
}

void PositionVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // Resizes before load are ignored, because the panels and overlays are not set up yet.
    if (!loaded_)
        return;
    layoutAreas();
    applySizes();
    // Frames move at once, and the render waits as it does for a slider move.
    scheduleRender();
}

void PositionVC::writeSettings() {
    SettingsStore& store = *services_.store;
    // The date stamp's switch is read now: it may have changed since the screen opened.
    const bool date = store.getBool("getDateTimeStamp");
    // Only the open tab's values are written; settings that belong to the other tabs keep their
    // stored values.
    switch (selectedTab_) {
    case SizeTab:
        // percent stores only the whole part, so 45.6 is saved as 45.
        store.setInt("setStampSliderValue", sliderView_->percent(Row::Stamp));
        store.setInt("setDateSliderValue", sliderView_->percent(Row::Date));
        break;
    case TransparencyTab:
        store.setInt("setStampTransValue", viewTrans_->percent(Row::Stamp));
        if (date)
            store.setInt("setDateTransValue", viewTrans_->percent(Row::Date));
        break;
    case PositionTab:
        writePosition(store, drag_->drag(Element::Stamp).saved(), kStampKeys);
        // While the date stamp is off, its stored position is left untouched.
        if (date)
            writePosition(store, drag_->drag(Element::Date).saved(), kDateKeys);
        break;
    default:
        break;
    }
}

void PositionVC::save() {
    backView_->setOverlaysVisible(false);
    // Before load the panels hold no stored values, so nothing is written.
    if (loaded_)
        writeSettings();
    presenter().pop(true);
}

void PositionVC::goBack() {
    // Back also saves, so once the screen has loaded, leaving it keeps the open tab's edits.
    save();
}

} // namespace qm
