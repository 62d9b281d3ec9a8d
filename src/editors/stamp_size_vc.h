#pragma once

#include "pipeline/app_services.h"
#include "pipeline/stamp_style_choice.h"
#include "stamp/date_stamp_formatter.h"
#include "ui/screen.h"

#include <optional>

class QListView;
class QModelIndex;
class QPushButton;
class QSpacerItem;
class QToolButton;

namespace qm {

class NavigationBar;
class StampStyleDelegate;
class StampStyleListModel;

/// The stamp style list editor: one list that picks a single value, in the mode its opener names in
/// `strnavigation` ("Font Style", "Logo Position", "Date Format", "Font Format"; also the title). The chosen
/// row has a check mark; font and format rows are live samples. Choosing a row writes at once; every way out
/// ("Save", "Back", Escape, the edge swipe) writes all of the mode's keys. "Preview" opens the stamp preview
/// unless both stamp lines are off.
class StampSizeVC : public Screen {
    Q_OBJECT
    Q_PROPERTY(QString strnavigation READ strnavigation WRITE setStrnavigation)
public:
    StampSizeVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    QString strnavigation() const { return strnavigation_; }
    void setStrnavigation(const QString& title) { strnavigation_ = title; }
    /// The clock the date samples are made at (the system clock by default); reloads the list.
    void setClock(DateStampFormatter::Clock clock);

    void viewWillAppear() override;
    /// `btnBack:`, Escape and the edge swipe: saves, then pops with the slide.
    void goBack() override;
    /// `btnSave:`: saves, then pops without the slide.
    void save();
    /// Choosing a row (`tableView:didSelectRowAtIndexPath:`).
    void choose(int row);
    /// `brnPreview:`.
    void preview();

    std::optional<StampStyleChoice::Mode> mode() const { return mode_; }
    /// The chosen row (`index`).
    int index() const { return index_; }
    QListView* list() const { return tblView_; }
    StampStyleListModel* model() const { return model_; }
    StampStyleDelegate* delegate() const { return delegate_; }
    NavigationBar* navigationBar() const { return navigationBar_; }
    QToolButton* saveButton() const { return btnSave_; }
    QPushButton* previewButton() const { return btnPreview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void applyMetrics();
    void writeAll();

    AppServices services_;
    QString strnavigation_;
    DateStampFormatter::Clock clock_;
    std::optional<StampStyleChoice::Mode> mode_;
    int index_ = 0;
    bool loaded_ = false;
    NavigationBar* navigationBar_;
    QToolButton* btnSave_;
    QListView* tblView_;
    QPushButton* btnPreview_;
    QSpacerItem* listInset_; ///< the list's top inset; the layout owns it
    StampStyleListModel* model_ = nullptr;
    StampStyleDelegate* delegate_;
};

} // namespace qm
