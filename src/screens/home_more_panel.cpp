/*
 * Builds the more panel as a scrolling page of two table sections and turns each row's click into
 * one `rowSelected(section, row)` signal. The constructor creates the rows from a fixed list and
 * names them, then `applyMetrics` sizes headers, rows and fonts from the current screen. `row` and
 * `section` look rows up by the same indices the signal reports, so the list order fixes what each
 * index means.
 */
#include "screens/home_more_panel.h"

#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"

#include <QVBoxLayout>

namespace qm {

HomeMorePanel::HomeMorePanel(const QString& version, QWidget* parent)
    : QScrollArea(parent), getInTouch_(new TableSection(QStringLiteral("Get In Touch"))),
      findUs_(new TableSection(QStringLiteral("Find Us"))) {
    setObjectName("viewMore");
    setAccessibleName(tr("More"));
    QVBoxLayout* layout = makeGroupedPage(this, Theme::space(1));
    QWidget* content = widget();

    struct Spec {
        TableSection* section;
        const char* title;
        const char* icon;
    };
    const Spec rows[] = {{getInTouch_, "Send An Error", "ic_mail"},
                         {findUs_, "Our Apps", "ic_apps"},
                         {findUs_, "Privacy Policy", "ic_privacy"},
                         {findUs_, "Version", "ic_version"}};
    for (const Spec& spec : rows) {
        // The section index comes from which section the spec names, and the row index from how
        // many rows that section already holds before adding: "Our Apps" becomes (1,0), "Privacy
        // Policy" (1,1) and "Version" (1,2).
        const int s = spec.section == getInTouch_ ? 0 : 1;
        const int r = static_cast<int>(spec.section->rows().size());
        auto* row =
            spec.section->addRow(new TableRow(QString::fromUtf8(spec.title), QString::fromUtf8(spec.icon)));
        row->setObjectName(QStringLiteral("moreCell%1_%2").arg(s).arg(r));
        // `s` and `r` are captured by value, so each row reports its own position rather than the
        // loop's last one.
        connect(row, &TableRow::clicked, this, [this, s, r] { emit rowSelected(s, r); });
    }
    // The version row is the third of "Find Us", hence (1,2); it shows the version string as its
    // value and has no arrow.
    TableRow* versionRow = row(1, 2);
    versionRow->setObjectName("lblVersion");
    versionRow->setAccessory(TableRow::Accessory::None);
    versionRow->setValueText(version);
    getInTouch_->setObjectName("tblViewMoreSection0");
    findUs_->setObjectName("tblViewMoreSection1");
    auto* table = new QWidget(content);
    table->setObjectName("tblViewMore");
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    tableLayout->addWidget(getInTouch_);
    tableLayout->addWidget(findUs_);
    layout->addWidget(table);
    layout->addStretch(1);
    applyMetrics();
}

TableRow* HomeMorePanel::row(int section, int row) const {
    // `at` throws on an out-of-range row; any section index other than 0 is taken as "Find Us".
    return this->section(section)->rows().at(static_cast<std::size_t>(row));
}

void HomeMorePanel::applyMetrics() {
    const double rowHeight = ScreenScaling::scaledLength(50);
    // Header height scales with screen width: 40 on a 320-wide screen, 50 on a 400-wide one.
    const double header = ScreenMetrics::current().width * 40 / 320;
    // Titles at 14 and values at 12 on the reference screen, scaled as the stamp's fonts are.
    const QFont title =
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 14).pointSizeF());
    const QFont value =
        Theme::sized(Theme::font(Theme::Text::Callout), ScreenScaling::scaledFont({}, 12).pointSizeF());
    for (TableSection* section : {getInTouch_, findUs_}) {
        section->setHeaderHeight(header);
        section->setRowHeight(rowHeight);
        for (TableRow* row : section->rows())
            row->setFonts(title, value);
    }
}

} // namespace qm
