#pragma once

#include "editors/name_editor.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;

namespace qm {

class DeviceNameListModel;
class ListRowDelegate;
class SwitchRow;

/// The device name editor: whether the device line shows, its prefix, and the device name, which comes
/// from one of three sources: a row of the fixed model list (`tblView`), the name the user typed
/// (`txtField`), or each photo's own camera ("setDeviceNameFromCamera"; items without camera data use the
/// list or typed name chosen before). The switch and the prefix are stored at once; the name and its
/// source on save and on back, which are the same action.
class DevicenameVC : public NameEditor {
    Q_OBJECT
public:
    enum class NameSource { List, Typed, Camera };

    DevicenameVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    bool save() override;
    void preview() override;

    /// A tap on row `row` of the model list.
    void chooseDevice(int row);
    /// The user starts editing the name field (a click into it, a keystroke): the typed name is in use.
    void beginTyping();
    /// The "From each photo's camera" switch: on, each photo's camera names the device; off, the list row
    /// or typed name chosen before does.
    void setFromCamera(bool on);

    NameSource nameSource() const;
    int selectedIndex() const { return selectedIndex_; }

    QLineEdit* nameField() const { return txtField_; }
    /// The check mark in the name field (`imgviewTxt`), shown while the typed name is in use.
    QAction* typedCheck() const { return imgviewTxt_; }
    QListView* deviceList() const { return tblView_; }
    DeviceNameListModel* deviceModel() const { return model_; }
    SwitchRow* cameraRow() const { return cameraRow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSource();

    int selectedIndex_ = 0;
    bool listInUse_ = false; ///< `bool`: the list row is the name (else the typed name)
    bool fromCamera_ = false;
    TableSection* sourceSection_;
    SwitchRow* cameraRow_;
    QLabel* cameraNote_;
    QLineEdit* txtField_;
    QAction* imgviewTxt_;
    QLabel* listCaption_;
    QListView* tblView_;
    DeviceNameListModel* model_;
    ListRowDelegate* delegate_;
};

} // namespace qm
