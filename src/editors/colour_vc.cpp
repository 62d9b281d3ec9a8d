/*
 * Colour editor screen. load() picks a ColourTarget from the opener's title, reads the colour, its
 * pick index and the background switch from the settings, and redraw() marks the chosen palette or
 * recent swatch. Palette picks are stored at once. The custom picker previews live, stores only on
 * accept and restores the earlier state on cancel. Recent picks store the colour with an index
 * from kRecentBase up. goBack() stores the target and the recent index and passes any colour not
 * picked from the recent list to pushRecentColor. While a background target is off, a cover spans
 * both grids and both are disabled.
 */
#include "editors/colour_vc.h"

#include "core/settings_store.h"
#include "editors/colour_palette.h"
#include "editors/editor_page.h"
#include "editors/swatch_grid.h"
#include "editors/swatch_model.h"
#include "editors/swatch_view.h"
#include "platform/screen_metrics.h"
#include "stamp/color_values.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_template.h"
#include "ui/cover_view.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/switch_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"
#include <QToolButton>

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace qm {

namespace {

// Width of the single recent-colours row and the number of recent colours shown.
constexpr int kRecentCount = 5;

/// The dialog's colour with its full 16-bit components, as doubles (QColor's own are floats).
Color fromQColor(const QColor& color) {
    // rgba64 gives 0 to 65535 per channel, so dividing by 65535.0 maps each to 0..1; for example,
    // red 32768 becomes about 0.500.
    const QRgba64 c = color.rgba64();
    return {c.red() / 65535.0, c.green() / 65535.0, c.blue() / 65535.0, c.alpha() / 65535.0};
}

QString describe(const Color& color) {
    // Any alpha at or below zero shows as "Clear" whatever the RGB; otherwise the label is the hex
    // string from ColorValues.
    return color.alpha <= 0 ? QObject::tr("Clear") : QString::fromStdString(ColorValues::hexString(color));
}

/// A length of the colour editor's layout: on a tablet `tablet` × H / 568, otherwise `phone` by the
/// screen-size rule.
double editorLength(double phone, double tablet) {
    const ScreenMetrics screen = ScreenMetrics::current();
    // Example: a tablet value of 210 with a scaling height of 1136 gives 210 × 1136 / 568 = 420.
    return screen.isTablet ? tablet * screen.scalingHeight() / 568 : ScreenScaling::scaledLength(phone);
}

int rounded(double value) {
    // std::lround rounds halves away from zero, so 74.5 becomes 75.
    return static_cast<int>(std::lround(value));
}

QLabel* makeHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setObjectName("sectionHeader");
    heading->setContentsMargins(Theme::margin * 2, Theme::space(2), Theme::margin, 6);
    return heading;
}

QWidget* makeCard(const char* name, QWidget* content, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(Theme::space(1), 0, Theme::space(1), 0);
    layout->addWidget(content);
    return card;
}

} // namespace

ColourVC::ColourVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(QString(), true, this)), page_(new QScrollArea(this)),
      imgviewColour_(new SwatchView), colourName_(new QLabel), viewBG_(new TableSection(QStringLiteral(" "))),
      switchBG_(new SwitchRow(QString())), colorcollview_(new SwatchGrid(5, 4)),
      collViewRecent_(new SwatchGrid(kRecentCount, 1)), btnPrevieww_(makePreviewButton("btnPrevieww", this)) {
    setObjectName("ColourVC");
    setAttribute(Qt::WA_StyledBackground);
    // The scroll page's content widget is the parent of the boxes built below.
    QVBoxLayout* column = makeGroupedPage(page_, Theme::space(1));
    QWidget* content = page_->widget();

    auto* current = new QWidget;
    auto* currentLayout = new QHBoxLayout(current);
    currentLayout->setContentsMargins(Theme::space(1), Theme::space(1), Theme::space(1), Theme::space(1));
    currentLayout->setSpacing(Theme::space(2));
    currentTitle_ = new QLabel(tr("Current Color"));
    currentTitle_->setObjectName("lblCurrentColour");
    imgviewColour_->setObjectName("imgviewColour");
    imgviewColour_->setAccessibleName(tr("Current Color"));
    imgviewColour_->setFixedSize(Theme::space(5), Theme::space(5));
    colourName_->setObjectName("lblColourValue");
    colourName_->setProperty("role", "caption");
    currentLayout->addWidget(imgviewColour_);
    currentLayout->addWidget(currentTitle_, 1);
    currentLayout->addWidget(colourName_);
    auto* currentCard = makeCard("colourCard", current, content);
    auto* currentBox = new QWidget(content);
    auto* currentBoxLayout = new QVBoxLayout(currentBox);
    currentBoxLayout->setContentsMargins(Theme::margin, Theme::space(1), Theme::margin, 0);
    currentBoxLayout->addWidget(currentCard);
    column->addWidget(currentBox);

    viewBG_->setObjectName("viewBG");
    viewBG_->setParent(content);
    switchBG_->setObjectName("switchBG");
    viewBG_->addRow(switchBG_);
    column->addWidget(viewBG_);
    // load() hides this switch row for targets without a mode key.
    connect(switchBG_, &SwitchRow::toggled, this, &ColourVC::switchBackground);

    colorcollview_->setObjectName("colorcollview");
    colorcollview_->setAccessibleName(tr("Colors"));
    collViewRecent_->setObjectName("collViewRecent");
    collViewRecent_->setAccessibleName(tr("Recent Colors"));
    std::vector<SwatchModel::Swatch> palette;
    for (int i = 0; i < ColourPalette::count; ++i)
        palette.push_back(
            {toQColor(ColourPalette::colour(i)), ColourPalette::name(i), i == ColourPalette::pickerIndex});
    // Every palette entry gets a swatch; only the picker entry is flagged for the picker icon.
    colorcollview_->swatches()->setSwatches(std::move(palette));
    connect(colorcollview_, &SwatchGrid::picked, this, &ColourVC::pickPalette);
    connect(collViewRecent_, &SwatchGrid::picked, this, &ColourVC::pickRecent);

    // The palette and the recent colours share one box, which the cover spans while the background is off.
    colours_ = new QWidget(content);
    colours_->setObjectName("colours");
    auto* coloursLayout = new QVBoxLayout(colours_);
    coloursLayout->setContentsMargins(0, 0, 0, 0);
    coloursLayout->setSpacing(0);
    // Both grids get the same heading and card inside colours_, so the cover over colours_ spans
    // both.
    for (auto [heading, grid, name] : {std::tuple{tr("Colors"), colorcollview_, "paletteCard"},
                                       std::tuple{tr("Recent Colors"), collViewRecent_, "recentCard"}}) {
        coloursLayout->addWidget(makeHeading(heading, colours_));
        auto* box = new QWidget(colours_);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
        boxLayout->addWidget(makeCard(name, grid, box));
        coloursLayout->addWidget(box);
    }
    column->addWidget(colours_);
    column->addStretch(1);
    // The cover is a child of colours_ and sized to its rect; the event filter keeps it in step
    // when colours_ resizes.
    viewBGBack_ = new CoverView(colours_);
    viewBGBack_->setObjectName("viewBGBack");
    viewBGBack_->hide();
    colours_->installEventFilter(this);

    connect(btnPrevieww_, &QPushButton::clicked, this, &ColourVC::showPreview);

    footer_ = layOutEditor(this, navigationBar_, page_, btnPrevieww_);
    connect(navigationBar_, &NavigationBar::backClicked, this, &ColourVC::goBack);
    page_->setFocusPolicy(Qt::NoFocus);
    setTabOrder(navigationBar_->backButton(), switchBG_);
    setTabOrder(switchBG_, colorcollview_);
    setTabOrder(colorcollview_, collViewRecent_);
    setTabOrder(collViewRecent_, btnPrevieww_);
    // Heights and fonts are applied once now and again on each resize.
    applyMetrics();
}

void ColourVC::viewWillAppear() {
    // load() runs only on the first appearance; on coming back from the preview, the screen keeps
    // its in-memory colour and marks instead of rereading the store.
    if (!loaded_)
        load();
}

void ColourVC::load() {
    loaded_ = true;
    SettingsStore& store = *services_.store;
    navigationBar_->setTitle(strNavigation_);
    // forNavigation reads strNavigation_ and is_date_, so both must be set before the screen first
    // appears.
    target_ = ColourTarget::forNavigation(strNavigation_, is_date_);
    // Absent keys read as 0, so a target never edited starts with palette row 0 marked, whatever
    // its fallback colour.
    colouInt_ = static_cast<int>(store.getInt(target_.indexKey));
    colorvar_ = target_.read(store);
    viewBG_->setVisible(target_.modeKey.has_value());
    if (target_.modeKey) {
        // Blocking signals keeps setChecked from calling switchBackground, which would write the
        // mode key back.
        const QSignalBlocker quiet(switchBG_);
        switchBG_->setChecked(store.getBool(*target_.modeKey));
    }
    showBackgroundState();
    showColour();
    recentColrIndex_ = static_cast<int>(store.getInt("getrecentColorint"));
    // The stored recent position is used only when the index records a recent pick (kRecentBase or
    // above).
    if (colouInt_ < kRecentBase)
        recentColrIndex_ = kNoRecent;
    redraw();
}

bool ColourVC::backgroundOff() const {
    // Only background targets can be off; targets without a mode key read as on.
    return target_.modeKey && !switchBG_->isChecked();
}

void ColourVC::showColour() {
    imgviewColour_->setColor(toQColor(colorvar_), describe(colorvar_));
    colourName_->setText(describe(colorvar_));
}

void ColourVC::showBackgroundState() {
    const bool off = backgroundOff();
    switchBG_->setTitle(off ? QStringLiteral("Background Color Off") : QStringLiteral("Background Color On"));
    // The cover is refitted to colours_ before it is shown, then raised above the grids.
    viewBGBack_->setGeometry(colours_->rect());
    viewBGBack_->setVisible(off);
    viewBGBack_->raise();
    colorcollview_->setEnabled(!off);
    collViewRecent_->setEnabled(!off);
}

void ColourVC::redraw() {
    std::vector<Color> recent = services_.store->loadRecentColors();
    // The first-launch list is five whites; a list not yet made shows them too.
    recent.resize(std::max<std::size_t>(recent.size(), kRecentCount), Color::white());
    std::vector<SwatchModel::Swatch> swatches;
    for (int i = 0; i < kRecentCount; ++i) {
        const Color& colour = recent[static_cast<std::size_t>(i)];
        swatches.push_back({toQColor(colour), tr("Recent color %1").arg(i + 1), false});
    }
    collViewRecent_->swatches()->setSwatches(std::move(swatches));
    const bool off = backgroundOff();
    // No palette mark while the background is off or after a custom pick, since pickerIndex maps
    // to -1.
    colorcollview_->swatches()->setMarked(!off && colouInt_ != ColourPalette::pickerIndex ? colouInt_ : -1);
    // The recent mark follows recentColrIndex_ and is cleared while the background is off.
    collViewRecent_->swatches()->setMarked(off ? -1 : recentColrIndex_);
}

void ColourVC::storeTarget() {
    SettingsStore& store = *services_.store;
    // The colour is written first, then the index that records where it was picked; each write
    // commits on its own.
    store.storeColor(colorvar_, target_.colourKey);
    store.setInt(target_.indexKey, colouInt_);
}

void ColourVC::pickPalette(int row) {
    // Rows outside the palette are ignored.
    if (row < 0 || row >= ColourPalette::count)
        return;
    if (row == ColourPalette::pickerIndex) {
        // A second picker is refused while one is open.
        if (picker_)
            return;
        // The state before the dialog is kept so that a cancel can restore it exactly.
        beforePicker_ = {colorvar_, colouInt_, recentColrIndex_};
        // Setting the picker index clears the palette mark, and kNoRecent clears the recent mark,
        // while the dialog is open.
        colouInt_ = ColourPalette::pickerIndex;
        recentColrIndex_ = kNoRecent;
        redraw();
        auto* dialog = new QColorDialog(this);
        dialog->setObjectName("colourPicker");
        dialog->setWindowTitle(tr("Custom Color"));
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        // Opacity is part of every stamp colour (a translucent background, a clear one to start from).
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        dialog->setCurrentColor(toQColor(colorvar_));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        picker_ = dialog;
        // The colour under the pointer shows at once; it is stored when the dialog is accepted.
        connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) {
            // Live changes only update the swatch and the label; nothing is stored until accept.
            colorvar_ = fromQColor(colour);
            showColour();
        });
        // finished fires for both accept and reject; selectedColor() is read from the dialog while
        // it still exists.
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            pickerClosed(result == QDialog::Accepted, dialog->selectedColor());
        });
        // open() returns at once; the outcome arrives through finished.
        dialog->open();
        return;
    }
    // A palette pick is stored at once and clears the recent mark, so goBack will pass it to
    // pushRecentColor.
    colorvar_ = ColourPalette::colour(row);
    showColour();
    colouInt_ = row;
    storeTarget();
    recentColrIndex_ = kNoRecent;
    redraw();
}

void ColourVC::pickerClosed(bool accepted, const QColor& chosen) {
    // The dialog deletes itself later; from now on the screen is back in charge.
    picker_.clear();
    // An accepted dialog with an invalid colour is handled like a cancel.
    if (accepted && chosen.isValid()) {
        colorvar_ = fromQColor(chosen);
        showColour();
        // colouInt_ stays pickerIndex, so the stored index records a custom pick.
        storeTarget();
        return;
    }
    // Cancelled: the colour and the marks go back to what they were before the dialog opened.
    colorvar_ = beforePicker_.colour;
    colouInt_ = beforePicker_.colouInt;
    recentColrIndex_ = beforePicker_.recentColrIndex;
    showColour();
    redraw();
}

void ColourVC::pickRecent(int position) {
    if (position < 0 || position >= kRecentCount)
        return;
    SettingsStore& store = *services_.store;
    recentColrIndex_ = position;
    store.setInt("getrecentColorint", position);
    const std::vector<Color> recent = store.loadRecentColors();
    // A position past the end of the stored list gives white, matching the padded swatches in
    // redraw().
    colorvar_ = static_cast<std::size_t>(position) < recent.size()
                    ? recent[static_cast<std::size_t>(position)]
                    : Color::white();
    showColour();
    // The stored index is kRecentBase plus the position, e.g. kRecentBase + 2 for the third
    // swatch. In memory it then drops back to kRecentBase, and the position is kept in
    // recentColrIndex_ and "getrecentColorint".
    colouInt_ = kRecentBase + position;
    storeTarget();
    colouInt_ = kRecentBase;
    redraw();
}

void ColourVC::switchBackground(bool on) {
    // Toggles on a target without a mode key do nothing.
    if (!target_.modeKey)
        return;
    // When called with a value the switch does not show, it is synced without re-entering through
    // toggled.
    if (switchBG_->isChecked() != on) {
        const QSignalBlocker quiet(switchBG_);
        switchBG_->setChecked(on);
    }
    // The mode key is written at once, before the cover and the marks refresh.
    services_.store->setBool(*target_.modeKey, on);
    showBackgroundState();
    redraw();
}

void ColourVC::goBack() {
    // Back is ignored while the custom picker is open.
    if (picker_)
        return;
    SettingsStore& store = *services_.store;
    storeTarget();
    store.setInt("getrecentColorint", recentColrIndex_);
    // Only a colour not picked from the recent list goes to pushRecentColor; a recent pick is not
    // pushed again.
    if (recentColrIndex_ == kNoRecent)
        ColorValues::pushRecentColor(store, colorvar_);
    presenter().pop(true);
}

void ColourVC::showPreview() {
    openStampPreview(*services_.store, presenter());
}

void ColourVC::applyMetrics() {
    navigationBar_->setFixedHeight(rounded(ScreenScaling::navigationBarHeight()));
    // The palette gives up height before anything goes under the preview band (the background targets'
    // extra row): the page's layout shrinks it, down to four rows of 40 points, when the window is short.
    const int palette = rounded(editorLength(240, 210));
    colorcollview_->setPreferredHeight(palette);
    colorcollview_->setMinimumHeight(std::min(palette, 4 * 40));
    colorcollview_->setMaximumHeight(palette);
    collViewRecent_->setFixedHeight(rounded(editorLength(85, 75)));
    viewBG_->setHeaderHeight(editorLength(15, 15));
    viewBG_->setRowHeight(Theme::space(7));
    // The footer returned by layOutEditor is refitted to the new metrics.
    fitPreviewBand(footer_);
    const QFont label =
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 14).pointSizeF());
    switchBG_->setFonts(label, label);
    currentTitle_->setFont(label);
}

bool ColourVC::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of colours_ move the cover; every event then goes on to Screen's filter.
    if (watched == colours_ && event->type() == QEvent::Resize)
        viewBGBack_->setGeometry(colours_->rect());
    return Screen::eventFilter(watched, event);
}

void ColourVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // Metrics follow the window size, so they are recomputed on each resize.
    applyMetrics();
}

} // namespace qm
