#pragma once

#include "core/color.h"
#include "editors/colour_target.h"
#include "pipeline/app_services.h"
#include "ui/screen.h"

#include <QColorDialog>
#include <QPointer>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace qm {

class CoverView;
class NavigationBar;
class SwatchGrid;
class SwatchView;
class SwitchRow;
class TableSection;

/// The colour editor: one stamp colour (the target the opener names with `strNavigation` and `is_date`)
/// picked from the 20-entry palette, whose last entry opens Qt's colour dialog, or from the five recent
/// colours; background targets also switch their background on or off. Every pick and switch is stored
/// at once; leaving stores the colour and where it was picked again and, unless it came from the recent
/// list, puts it at the front of the recent list.
class ColourVC : public Screen {
    Q_OBJECT
    /// The target's title ("Font Color", "Logo Color", "Background Color", "Date Color"), also the title.
    Q_PROPERTY(QString strNavigation READ strNavigation WRITE setStrNavigation)
    /// True only for the date stamp's background.
    Q_PROPERTY(bool is_date READ isDate WRITE setIsDate)
public:
    /// What the selection marks and saving go by: 0 to 18 a palette entry, 19 the colour dialog, 20 + k
    /// recent colour k at the moment it is picked (20 once the screen has been left).
    static constexpr int kRecentBase = 20;
    /// `recentColrIndex` when no recent colour was picked.
    static constexpr int kNoRecent = 20;

    ColourVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    QString strNavigation() const { return strNavigation_; }
    void setStrNavigation(const QString& title) { strNavigation_ = title; }
    bool isDate() const { return is_date_; }
    void setIsDate(bool isDate) { is_date_ = isDate; }

    /// Reads the target on the first appearance (the opener has set the mode properties by then).
    void viewWillAppear() override;
    /// `btnBack:` and the edge swipe: saves, then pops.
    void goBack() override;

    /// Picks palette entry `row` (0 to 18 store it at once; 19 opens the colour dialog).
    void pickPalette(int row);
    /// Picks recent colour `position` (0 to 4), stored at once.
    void pickRecent(int position);
    /// `switchBG:`: switches the target's background on or off, stored at once.
    void switchBackground(bool on);
    /// `btnPrevieww:`: the stamp preview, refused while both stamp lines are off.
    void showPreview();

    const ColourTarget& target() const { return target_; }
    Color colorvar() const { return colorvar_; }
    int colouInt() const { return colouInt_; }
    int recentColrIndex() const { return recentColrIndex_; }

    NavigationBar* navigationBar() const { return navigationBar_; }
    SwatchView* imgviewColour() const { return imgviewColour_; }
    QLabel* colourName() const { return colourName_; }
    TableSection* viewBG() const { return viewBG_; }
    SwitchRow* switchBG() const { return switchBG_; }
    CoverView* viewBGBack() const { return viewBGBack_; }
    SwatchGrid* colorcollview() const { return colorcollview_; }
    SwatchGrid* collViewRecent() const { return collViewRecent_; }
    QPushButton* previewButton() const { return btnPrevieww_; }
    /// The colour dialog while it is open, else null.
    QColorDialog* colourPicker() const { return picker_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    bool backgroundOff() const;
    void showColour();
    void showBackgroundState();
    void redraw();
    void storeTarget();
    void pickerClosed(bool accepted, const QColor& chosen);
    void applyMetrics();

    AppServices services_;
    QString strNavigation_;
    bool is_date_ = false;
    ColourTarget target_;
    bool loaded_ = false;
    Color colorvar_ = Color::black();
    int colouInt_ = 0;
    int recentColrIndex_ = kNoRecent;

    /// What a cancelled colour dialog puts back.
    struct BeforePicker {
        Color colour;
        int colouInt = 0;
        int recentColrIndex = kNoRecent;
    };
    BeforePicker beforePicker_;
    QPointer<QColorDialog> picker_;

    NavigationBar* navigationBar_;
    QScrollArea* page_;
    SwatchView* imgviewColour_;
    QLabel* colourName_;
    TableSection* viewBG_;
    SwitchRow* switchBG_;
    QLabel* currentTitle_;
    QWidget* colours_;
    SwatchGrid* colorcollview_;
    SwatchGrid* collViewRecent_;
    CoverView* viewBGBack_;
    QPushButton* btnPrevieww_;
    QBoxLayout* footer_;
};

} // namespace qm
