#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace qm {

class ListRowDelegate;
class LongPress;
class MainQueue;
class Presenter;
class PrefixList;
class PrefixListModel;

/// The prefix ("tag") panels the two name editors share, laid over the editor: a dimming layer
/// (`viewBlack`), the list panel (`viewAddTag` with `tblViewTag`, the chosen entry in red) and the
/// add-prefix panel (`viewAddtag2` with `txtFeildAddTag` and `btnAdd`). Choosing, adding and deleting go
/// through the PrefixList, which writes the store at once; a long press (or Delete) on an entry other than
/// the first offers to delete it. Refusals show in the message bar; every finished action closes the panels.
class PrefixPanel : public QWidget {
    Q_OBJECT
public:
    enum class State { None, List, Add };

    /// Covers `editor` (and disables `content`, the editor's controls, while a panel is up).
    PrefixPanel(PrefixList& list, Presenter& presenter, MainQueue& queue, QWidget* editor, QWidget* content);

    State state() const { return state_; }

    /// `btnTxtTag:`: shows the list panel with the chosen entry current and in the middle.
    void openList();
    /// `btnAddCustum:`: replaces the list panel by the add-prefix panel with an empty field.
    void openAdd();
    /// `tapG:`, `btnClose:`: closes every panel.
    void closePanels();
    /// Chooses entry `row` and closes the panels.
    void choose(int row);
    /// `btnAdd:`: adds the typed prefix, or shows why not and stays.
    void addTyped();
    /// The long press on entry `row`: asks whether to delete it (nothing for entry 0 or no entry).
    void offerDelete(int row);

    /// Row height of the list (the screen-size rules' 40 points) and the panel's height for the list now.
    int rowHeight() const;
    int listPanelHeight() const;

    QListView* listView() const { return list_; }
    QLineEdit* addField() const { return addField_; }
    QPushButton* addButton() const { return add_; }
    QWidget* listPanel() const { return listPanel_; }
    QWidget* addPanel() const { return addPanel_; }

signals:
    /// The chosen prefix or the list changed (the editor shows the chosen entry again).
    void prefixChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(State state);
    void place();

    PrefixList& prefixes_;
    Presenter& presenter_;
    QWidget* content_;
    State state_ = State::None;
    PrefixListModel* model_;
    ListRowDelegate* delegate_;
    QWidget* listPanel_;
    QLabel* listTitle_;
    QListView* list_;
    QPushButton* addCustom_;
    QPushButton* closeList_;
    QWidget* addPanel_;
    QLabel* addTitle_;
    QLineEdit* addField_;
    QPushButton* add_;
    QPushButton* closeAdd_;
};

} // namespace qm
