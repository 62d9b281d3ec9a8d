#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class TableRow;

/// A section of a grouped table: a header band with its title, then a rounded card of rows. The header
/// height and every row's height are set by the screen (the screen-size rules decide them).
class TableSection : public QWidget {
    Q_OBJECT
public:
    explicit TableSection(const QString& title, QWidget* parent = nullptr);

    /// Appends `row` (the section takes it) and rounds the card's first and last rows.
    TableRow* addRow(TableRow* row);
    const std::vector<TableRow*>& rows() const { return rows_; }
    QLabel* header() const { return header_; }

    void setHeaderHeight(double height);
    void setRowHeight(double height);
    /// Header plus rows, at the heights set.
    double contentHeight() const;

private:
    QLabel* header_;
    QVBoxLayout* layout_;
    std::vector<TableRow*> rows_;
    double headerHeight_ = 24;
    double rowHeight_ = 56;
};

/// Makes `area` a vertically scrolling page of grouped sections on the screen background and returns the
/// column its sections go into (`top` points of space above the first).
QVBoxLayout* makeGroupedPage(QScrollArea* area, int top);

} // namespace qm
