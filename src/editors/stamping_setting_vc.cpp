/*
 * Builds and drives the date and time stamp settings screen: a switch section and a section of
 * DateStampRows::count rows in a scroll page above a preview footer. reload reads DateStampRows
 * from the settings store, sets the switch without signalling, fills each row with its subtitle or
 * a colour swatch, and enables the rows and shows or hides the cover by the switch. Tapping a row
 * pushes the editor rowEditors gives for it, with the property values that pick its mode. Sizes
 * and fonts are re-applied from the screen-scaling rules on each reload and resize.
 */
#include "editors/stamping_setting_vc.h"

#include "core/settings_store.h"
#include "editors/editor_page.h"
#include "stamp/color_values.h"
#include "stamp/font_registry.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_template.h"
#include "ui/cover_view.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"
#include <QToolButton>

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace qm {

namespace {

// A colour with no alpha reads as "Clear"; any other is named by its hex string.
QString swatchName(const Color& color) {
    return color.alpha <= 0 ? QObject::tr("Clear") : QString::fromStdString(ColorValues::hexString(color));
}

/// The editor each row of section 1 opens, with the modes it is opened in.
struct RowEditor {
    const char* identifier;
    QVariantMap modes;
};

// Entry r opens the editor for row r of section 1, so this order must match DateStampRows::titles.
// The table is built on the first call and kept.
const std::array<RowEditor, DateStampRows::count>& rowEditors() {
    // PositionVC modes: navigationBool off and the tab it opens on.
    const auto position = [](int tab) {
        return QVariantMap{{QStringLiteral("navigationBool"), false}, {QStringLiteral("selectedTab"), tab}};
    };
    // StampSizeVC takes its mode from strnavigation, which is also its title.
    const auto style = [](const char* title) {
        return QVariantMap{{QStringLiteral("strnavigation"), QString::fromUtf8(title)}};
    };
    static const std::array<RowEditor, DateStampRows::count> editors = {{
        {"StampSizeVC", style("Date Format")},
        {"PositionVC", position(0)},
        {"PositionVC", position(1)},
        {"StampSizeVC", style("Font Format")},
        {"PositionVC", position(2)},
        {"ColourVC", {{QStringLiteral("strNavigation"), QStringLiteral("Date Color")}}},
        {"ColourVC",
         {{QStringLiteral("strNavigation"), QStringLiteral("Background Color")},
          {QStringLiteral("is_date"), true}}},
    }};
    return editors;
}

} // namespace

stampingSettingVC::stampingSettingVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(QStringLiteral("Date & Time Stamp"), true, this)),
      page_(new QScrollArea(this)), section0_(new TableSection(QStringLiteral(" "))),
      section1_(new TableSection(QStringLiteral(" "))),
      swtch_(new SwitchRow(QStringLiteral("Date & Time Stamp"))),
      btnPreview_(makePreviewButton("btnPreview", this)) {
    setObjectName("stampingSettingVC");
    setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* column = makeGroupedPage(page_, 0);
    page_->setObjectName("tblView");
    page_->setFocusPolicy(Qt::NoFocus);

    section0_->setObjectName("cellStampingSettingSection0");
    swtch_->setObjectName("swtch");
    section0_->addRow(swtch_);
    connect(swtch_, &SwitchRow::toggled, this, &stampingSettingVC::switchAction);
    column->addWidget(section0_);

    section1_->setObjectName("cellStampingSettingSection1");
    for (int r = 0; r < DateStampRows::count; ++r) {
        auto* cell = section1_->addRow(new TableRow(QString::fromUtf8(DateStampRows::titles[r])));
        cell->setObjectName(QStringLiteral("cellStampingSetting%1").arg(r));
        connect(cell, &TableRow::clicked, this, [this, r] { selectRow(1, r); });
        cells_.push_back(cell);
    }
    column->addWidget(section1_);
    column->addStretch(1);
    // The cover is a child of section 1 so it can lie over the rows; the event filter installed
    // below keeps it fitted when the section resizes or lays out again.
    hideView_ = new CoverView(section1_);
    hideView_->setObjectName("hideView");
    hideView_->hide();
    section1_->installEventFilter(this);

    // The footer returned here is refitted by fitPreviewBand each time the metrics are applied.
    footer_ = layOutEditor(this, navigationBar_, page_, btnPreview_);
    connect(navigationBar_, &NavigationBar::backClicked, this, &stampingSettingVC::goBack);
    connect(btnPreview_, &QPushButton::clicked, this, &stampingSettingVC::actionBtnPreview);
    // Tab order runs from the back button to the switch, down each row in turn, then to Preview.
    setTabOrder(navigationBar_->backButton(), swtch_);
    QWidget* previous = swtch_;
    for (TableRow* cell : cells_) {
        setTabOrder(previous, cell);
        previous = cell;
    }
    setTabOrder(previous, btnPreview_);
    applyMetrics();
}

TableRow* stampingSettingVC::row(int row) const {
    return cells_.at(static_cast<std::size_t>(row));
}

void stampingSettingVC::viewWillAppear() {
    reload();
}

void stampingSettingVC::reload() {
    // formatter_ gives the clock, locale and zone the date subtitles are made with.
    rows_ = DateStampRows::read(*services_.store, formatter_);
    {
        // Without the blocker, setChecked would emit toggled and call switchAction, which writes
        // the store and reloads again.
        const QSignalBlocker quiet(swtch_);
        swtch_->setChecked(rows_.switchBool);
    }
    for (int r = 0; r < DateStampRows::count; ++r) {
        TableRow* cell = row(r);
        // Rows without a swatch show their stored subtitle; the stamp colour row shows viewColor
        // and the other swatch row viewBGColor.
        if (!rows_.showsSwatch(r)) {
            cell->setValueText(QString::fromStdString(rows_.arrSubTitle[static_cast<std::size_t>(r)]));
            continue;
        }
        const Color& colour = r == DateStampRows::stampColorRow ? rows_.viewColor : rows_.viewBGColor;
        cell->setSwatch(toQColor(colour), swatchName(colour));
    }
    // The rows look disabled and take no input while the date stamp is off.
    for (TableRow* cell : cells_)
        cell->setEnabled(rows_.switchBool);
    hideView_->setVisible(!rows_.switchBool);
    // The Font Format row's value font depends on rows_.fontName, which was just read, so the
    // metrics are applied again.
    applyMetrics();
    placeCover();
}

// The store is written before reload, so the rows read back the new switch state.
void stampingSettingVC::switchAction(bool on) {
    services_.store->setBool("getDateTimeStamp", on);
    reload();
}

void stampingSettingVC::selectRow(int section, int row) {
    // Taps while the stamp is off, in another section or outside 0 to count - 1 do nothing.
    if (!rows_.switchBool || section != 1 || row < 0 || row >= DateStampRows::count)
        return;
    const RowEditor& editor = rowEditors()[static_cast<std::size_t>(row)];
    presenter().push(editor.identifier, editor.modes);
}

void stampingSettingVC::actionBtnPreview() {
    openStampPreview(*services_.store, presenter());
}

void stampingSettingVC::applyMetrics() {
    navigationBar_->setFixedHeight(static_cast<int>(std::lround(ScreenScaling::navigationBarHeight())));
    // The row height of 50 and header height of 15 are base lengths scaled for the screen.
    const double rowHeight = ScreenScaling::scaledLength(50);
    const double headerHeight = ScreenScaling::scaledLength(15);
    for (TableSection* section : {section0_, section1_}) {
        section->setHeaderHeight(headerHeight);
        section->setRowHeight(rowHeight);
    }
    const QFont regular = Theme::font(Theme::Text::Body);
    QFont medium = regular;
    medium.setWeight(QFont::Medium);
    // Titles use the scaled 15-point size and subtitles the scaled 13-point size.
    const double titleSize = ScreenScaling::scaledFont({}, 15).pointSizeF();
    const double subtitleSize = ScreenScaling::scaledFont({}, 13).pointSizeF();
    const QFont subtitle = Theme::sized(Theme::font(Theme::Text::Callout), subtitleSize);
    swtch_->setFonts(Theme::sized(medium, titleSize), subtitle);
    for (int r = 0; r < DateStampRows::count; ++r) {
        // "Font Format" shows the date in the date stamp's own font.
        const QFont value =
            r == 3 ? Theme::sized(FontRegistry::shared().font(rows_.fontName, subtitleSize), subtitleSize)
                   : subtitle;
        row(r)->setFonts(Theme::sized(regular, titleSize), value);
    }
    fitPreviewBand(footer_);
}

// Before any row exists there is nothing to cover; otherwise the cover spans from the first row's
// top-left to the last row's bottom-right in section 1's coordinates and is raised over them.
void stampingSettingVC::placeCover() {
    if (cells_.empty())
        return;
    hideView_->setGeometry(
        QRect(cells_.front()->geometry().topLeft(), cells_.back()->geometry().bottomRight()));
    hideView_->raise();
}

bool stampingSettingVC::eventFilter(QObject* watched, QEvent* event) {
    // After a resize or a layout request the rows may have moved, so the cover is placed again.
    if (watched == section1_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeCover();
    return Screen::eventFilter(watched, event);
}

// The base handler runs first, then the scaled sizes are applied again for the new size.
void stampingSettingVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    applyMetrics();
}

} // namespace qm
