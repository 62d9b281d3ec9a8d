#pragma once

#include <QScrollArea>

#include <array>

namespace qm {

class SettingsStore;
class StampPreviewArea;
class TableRow;
class TableSection;
struct HomePanelTexts;

/// The home screen's settings panel (`viewHome`): the stamp preview with its preview button, the top table
/// (`tblviewTop`: logo, device line, credit line) and the settings table (`hometblview`: eight style rows,
/// the date stamp, share and thanks), every row showing its current value and opening its editor.
class HomeSettingsPanel : public QScrollArea {
    Q_OBJECT
public:
    /// Row titles of the top table (`arrTop`) and their icons (`arrTopImgs`).
    static const std::array<const char*, 3> topTitles;
    static const std::array<const char*, 3> topIcons;

    explicit HomeSettingsPanel(QWidget* parent = nullptr);

    /// Shows `texts` in the rows; the logo swatch and the colour swatches read `store` (the logo images).
    void showTexts(const HomePanelTexts& texts, const SettingsStore& store);
    /// Sets row and header heights and fonts from the screen-size rules (call on every layout pass).
    void applyMetrics();

    StampPreviewArea* previewArea() const { return preview_; }
    TableRow* previewButton() const { return previewButton_; }
    TableSection* topTable() const { return top_; }
    /// Section `section` (0 to 2) of the settings table.
    TableSection* settingsSection(int section) const {
        return sections_.at(static_cast<std::size_t>(section));
    }
    TableRow* topRow(int row) const;
    TableRow* settingsRow(int section, int row) const;
    /// Height of the top table and of the settings table as the layout rules give them.
    double topTableHeight() const;
    double settingsTableHeight() const;

signals:
    void topRowSelected(int row);
    void settingsRowSelected(int section, int row);
    void previewRequested();

private:
    StampPreviewArea* preview_;
    TableRow* previewButton_;
    TableSection* top_;
    std::array<TableSection*, 3> sections_{};
    double headerHeight_ = 0;
    double rowHeight_ = 0;
};

} // namespace qm
