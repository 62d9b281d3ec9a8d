#pragma once

#include "editors/date_stamp_rows.h"
#include "pipeline/app_services.h"
#include "stamp/date_stamp_formatter.h"
#include "ui/screen.h"

#include <vector>

class QBoxLayout;
class QPushButton;
class QScrollArea;

namespace qm {

class CoverView;
class NavigationBar;
class SwitchRow;
class TableRow;
class TableSection;

/// The date and time stamp settings: the switch that turns the date stamp on or off (stored at once), and
/// seven rows showing the date stamp's settings, each opening the editor that changes it. While the date
/// stamp is off the rows are covered and do nothing. The rows are read again each time the screen is about
/// to appear, so a value changed in an editor shows on return.
class stampingSettingVC : public Screen {
    Q_OBJECT
public:
    stampingSettingVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    /// Rebuilds the rows from the settings.
    void viewWillAppear() override;

    /// The clock, locale and zone of the "Date Format" and "Font Format" subtitles.
    void setDateFormatter(DateStampFormatter formatter) { formatter_ = std::move(formatter); }

    /// `switchActionWithSender:`: stores "getDateTimeStamp" and redraws the rows.
    void switchAction(bool on);
    /// `tableView:didSelectRowAtIndexPath:`: with the date stamp on, a row of section 1 opens its editor.
    void selectRow(int section, int row);
    /// `actionBtnPreview:`: the stamp preview, refused while both stamp lines are off.
    void actionBtnPreview();

    bool switchBool() const { return rows_.switchBool; }
    const DateStampRows& rows() const { return rows_; }
    NavigationBar* navigationBar() const { return navigationBar_; }
    SwitchRow* swtch() const { return swtch_; }
    /// Row `row` (0 to 6) of section 1.
    TableRow* row(int row) const;
    CoverView* hideView() const { return hideView_; }
    QPushButton* previewButton() const { return btnPreview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void applyMetrics();
    void placeCover();

    AppServices services_;
    DateStampFormatter formatter_;
    DateStampRows rows_;
    NavigationBar* navigationBar_;
    QScrollArea* page_;
    TableSection* section0_;
    TableSection* section1_;
    SwitchRow* swtch_;
    std::vector<TableRow*> cells_;
    CoverView* hideView_;
    QPushButton* btnPreview_;
    QBoxLayout* footer_;
};

} // namespace qm
