/*
 * Builds one section of a grouped settings page: a header label stacked above a column of TableRow
 * widgets in a vertical layout with no spacing, so the rows form a single card. addRow keeps the
 * card's shape as rows arrive: only the first row has its top corners rounded, only the last has
 * its bottom corners rounded and no separator. The header and row heights are stored as doubles
 * but applied as whole pixels, and contentHeight sums them the same rounded way. makeGroupedPage
 * prepares the scroll area whose column these sections are added to.
 */
#include "ui/table_section.h"

#include "ui/table_row.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

TableSection::TableSection(const QString& title, QWidget* parent)
    : QWidget(parent), header_(new QLabel(title, this)), layout_(new QVBoxLayout(this)) {
    // The object name lets the style sheet style the header band apart from other labels.
    header_->setObjectName("sectionHeader");
    header_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The bottom margin of 6 and the bottom alignment keep the title just above the card, whatever
    // height the header is given.
    header_->setContentsMargins(Theme::margin, 0, Theme::margin, 6);
    // A blank title is a spacer; it has nothing to say to a screen reader.
    if (title.trimmed().isEmpty())
        header_->setAccessibleName(QString());
    layout_->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    layout_->setSpacing(0);
    layout_->addWidget(header_);
}

// Rows may be added before or after setRowHeight; each new row takes the current row height here.
TableRow* TableSection::addRow(TableRow* row) {
    row->setParent(this);
    row->setFixedHeight(static_cast<int>(std::lround(rowHeight_)));
    // The row that was last until now loses its bottom rounding and gains a separator; it keeps
    // its top rounding only if it is the first row, that is when one row was stored before this
    // one.
    if (!rows_.empty()) {
        rows_.back()->setRoundedEdges(rows_.size() == 1, false);
        rows_.back()->setSeparatorVisible(true);
    }
    rows_.push_back(row);
    // For example, adding a third row gives the second row (false, false) with a separator, and
    // the third (false, true) with none.
    row->setRoundedEdges(rows_.size() == 1, true);
    row->setSeparatorVisible(false);
    layout_->addWidget(row);
    return row;
}

void TableSection::setHeaderHeight(double height) {
    headerHeight_ = height;
    header_->setFixedHeight(static_cast<int>(std::lround(height)));
}

void TableSection::setRowHeight(double height) {
    rowHeight_ = height;
    for (TableRow* row : rows_)
        row->setFixedHeight(static_cast<int>(std::lround(height)));
}

// Each height is rounded separately, matching the fixed heights the widgets get: header 24 and
// rows of 55.5 give 24 + 3 × 56 = 192 for three rows.
double TableSection::contentHeight() const {
    return std::lround(headerHeight_) + static_cast<double>(rows_.size()) * std::lround(rowHeight_);
}

QVBoxLayout* makeGroupedPage(QScrollArea* area, int top) {
    // A resizable widget makes the content follow the viewport's width, so with the horizontal bar
    // off the sections only ever scroll vertically.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName("scrollContent");
    auto* layout = new QVBoxLayout(content);
    // The bottom margin of space(3), 24 points, leaves room below the last section.
    layout->setContentsMargins(0, top, 0, Theme::space(3));
    layout->setSpacing(0);
    area->setWidget(content);
    return layout;
}

} // namespace qm
