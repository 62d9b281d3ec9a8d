#pragma once

#include "editors/prefix_list.h"
#include "pipeline/app_services.h"
#include "ui/screen.h"

#include <QString>

#include <string>

class QToolButton;
class QVBoxLayout;

namespace qm {

class NavigationBar;
class PrefixPanel;
class SwitchRow;
class TableRow;
class TableSection;

/// What the device name and credit name editors have in common: the bar with its back and "Save" buttons,
/// the line's switch (stored at once, inverted, under `hiddenKey`), the prefix row that opens the shared
/// prefix panels, the preview button at the bottom and the back action that closes an open panel first.
/// Each editor adds its own name controls to `body()` and decides what saving and previewing do.
class NameEditor : public Screen {
    Q_OBJECT
public:
    /// The editor's texts and keys.
    struct Spec {
        QString title;       ///< the bar's title
        QString switchTitle; ///< the switch row's caption
        const char* switchName;
        std::string hiddenKey; ///< true while the line is hidden
        PrefixList::Keys prefixKeys;
    };

    NameEditor(const Spec& spec, AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    /// `btnSave:`: validates, saves and goes back, or shows why not and stays. True when it saved.
    virtual bool save() = 0;
    /// `btnPreview:`.
    virtual void preview() = 0;
    /// The back action: closes an open prefix panel, else what the editor's back button does (save).
    void goBack() override;

    SwitchRow* lineSwitch() const { return switch_; }
    /// `btnTxtTag:`, showing the chosen prefix (`txtFeildTag`) as its value.
    TableRow* prefixRow() const { return prefixRow_; }
    PrefixPanel* prefixPanel() const { return panel_; }
    PrefixList& prefixes() { return prefixes_; }
    TableRow* previewButton() const { return previewButton_; }
    QToolButton* saveButton() const { return saveButton_; }

protected:
    /// The column between the prefix row and the preview button.
    QVBoxLayout* body() const { return body_; }
    /// Whether the stamp has no line left to show (both switches off): the preview refuses then.
    bool bothLinesHidden() const;
    /// Shows the message that both lines are off; true when it did.
    bool refuseBothLinesHidden();
    /// `text` without white space at either end; line breaks stay.
    static QString trimBlanks(const QString& text);
    /// Body text font: 14 points on the reference screen, scaled.
    static QFont bodyFont();
    void resizeEvent(QResizeEvent* event) override;

    AppServices services_;

private:
    void showPrefix();

    std::string hiddenKey_;
    PrefixList prefixes_;
    NavigationBar* navigationBar_;
    QToolButton* saveButton_;
    QWidget* content_;
    TableSection* top_;
    SwitchRow* switch_;
    TableRow* prefixRow_;
    QVBoxLayout* body_;
    TableRow* previewButton_;
    PrefixPanel* panel_;
};

} // namespace qm
