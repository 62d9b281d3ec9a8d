/*
 * Screen for the device line's name, built on NameEditor. A name can come from three sources: each
 * photo's camera (`fromCamera_`), a list row (`listInUse_` with `selectedIndex_`) or the typed
 * field. `nameSource` ranks the camera above the list and the list above the typed text. The
 * constructor reads all three from the store; each click, keystroke or switch changes the flags
 * and calls `showSource` to refresh the check mark, the "In use" icon, the switch and the note.
 * Nothing is stored until `save`, which checks the typed name, writes every key and pops the
 * screen.
 */
#include "editors/devicename_vc.h"

#include "core/settings_store.h"
#include "editors/device_name_list_model.h"
#include "editors/list_row_delegate.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_composer.h"
#include "ui/max_length.h"
#include "ui/presenter.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

namespace {

// Passes NameEditor the screen's two titles, the keys for its switch, and the keys and choices for
// the prefix.
NameEditor::Spec spec() {
    return {QObject::tr("Device Name"),
            QObject::tr("Show Device Line"),
            "swtchQuillmark",
            "getQuillmark",
            {"setQuillmarkArr", "setQuillmarkIndex", StampComposer::devicePrefixes()}};
}

} // namespace

DevicenameVC::DevicenameVC(AppServices services, Presenter& presenter, QWidget* parent)
    : NameEditor(spec(), std::move(services), presenter, parent),
      sourceSection_(new TableSection(tr("DEVICE NAME"))),
      cameraRow_(new SwitchRow(tr("From each photo's camera"), QStringLiteral("ic_camera_name"))),
      cameraNote_(new QLabel), txtField_(new QLineEdit), imgviewTxt_(nullptr),
      listCaption_(new QLabel(tr("OR PICK A MODEL"))), tblView_(new QListView),
      model_(new DeviceNameListModel(this)), delegate_(new ListRowDelegate(this)) {
    setObjectName("DevicenameVC");
    const SettingsStore& store = *services_.store;
    const auto rows = static_cast<std::int64_t>(DeviceNameListModel::names().size());
    const std::int64_t stored = store.getInt("setSelectedIndex");
    // A row beyond the list (a damaged or foreign store) would name no device; the first row stands in.
    selectedIndex_ = stored >= 0 && stored < rows ? static_cast<int>(stored) : 0;
    listInUse_ = store.getBool("getTblViewBool");
    fromCamera_ = store.getBool("setDeviceNameFromCamera");

    sourceSection_->setObjectName("lblAddCus");
    cameraRow_->setObjectName("btnCameraName");
    connect(cameraRow_, &SwitchRow::toggled, this, &DevicenameVC::setFromCamera);
    sourceSection_->addRow(cameraRow_);
    body()->addWidget(sourceSection_);

    cameraNote_->setObjectName("lblCameraNote");
    cameraNote_->setProperty("role", "caption");
    cameraNote_->setWordWrap(true);
    cameraNote_->setContentsMargins(Theme::margin * 2, Theme::space(1), Theme::margin * 2, 0);
    body()->addWidget(cameraNote_);

    txtField_->setObjectName("txtField");
    txtField_->setAccessibleName(tr("Typed device name"));
    txtField_->setPlaceholderText(tr("Type a device name"));
    txtField_->setProperty("kind", "field");
    MaxLength::attach(txtField_);
    // The stored custom name, "IPHONE" when absent, is shown after passing through
    // printedDeviceName.
    txtField_->setText(QString::fromStdString(
        StampComposer::printedDeviceName(store.getString("setCustomDeviceName").value_or("IPHONE"))));
    // The trailing check marks the typed text as the name in use; `showSource` shows it only for
    // the typed source.
    imgviewTxt_ = txtField_->addAction(TintedIcon::icon(QStringLiteral("ic_check"), Theme::accent()),
                                       QLineEdit::TrailingPosition);
    imgviewTxt_->setObjectName("imgviewTxt");
    imgviewTxt_->setText(tr("In use"));
    txtField_->installEventFilter(this);
    // textEdited fires only for user edits, not for setText, so the trimming in `save` does not
    // switch the source.
    connect(txtField_, &QLineEdit::textEdited, this, [this] {
        if (nameSource() != NameSource::Typed)
            beginTyping();
    });
    auto* fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(Theme::margin, Theme::space(1), Theme::margin, 0);
    fieldBox->addWidget(txtField_);
    body()->addLayout(fieldBox);

    listCaption_->setObjectName("sectionHeader");
    listCaption_->setContentsMargins(Theme::margin * 2, Theme::space(2), Theme::margin, 6);
    body()->addWidget(listCaption_);
    tblView_->setObjectName("tblView");
    tblView_->setAccessibleName(tr("Device models"));
    tblView_->setProperty("kind", "card");
    tblView_->setModel(model_);
    tblView_->setItemDelegate(delegate_);
    tblView_->setUniformItemSizes(true);
    tblView_->setFrameShape(QFrame::NoFrame);
    tblView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblView_->setSelectionMode(QAbstractItemView::NoSelection);
    tblView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(tblView_, &QListView::clicked, this,
            [this](const QModelIndex& index) { chooseDevice(index.row()); });
    connect(tblView_, &QListView::activated, this,
            [this](const QModelIndex& index) { chooseDevice(index.row()); });
    auto* listBox = new QVBoxLayout;
    listBox->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    listBox->addWidget(tblView_, 1);
    body()->addLayout(listBox, 1);
    showSource();
    setTabOrder(prefixRow(), cameraRow_);
    setTabOrder(cameraRow_, txtField_);
    setTabOrder(txtField_, tblView_);
    setTabOrder(tblView_, previewButton());

    // The centring is posted to the queue so it runs after the screen is laid out, and only when a
    // list row is the source.
    if (listInUse_ && !fromCamera_) {
        // Once the list has its size: the chosen row in the middle.
        QPointer<DevicenameVC> self = this;
        // The QPointer drops the task if the screen is destroyed before the queue runs it.
        services_.queue->post([self] {
            if (!self)
                return;
            // The list's final height decides where its middle is.
            self->layout()->activate();
            self->tblView_->scrollTo(self->model_->index(self->selectedIndex_),
                                     QAbstractItemView::PositionAtCenter);
        });
    }
}

DevicenameVC::NameSource DevicenameVC::nameSource() const {
    if (fromCamera_)
        return NameSource::Camera;
    return listInUse_ ? NameSource::List : NameSource::Typed;
}

void DevicenameVC::chooseDevice(int row) {
    // Out-of-range rows are ignored, which keeps `selectedIndex_` a valid index into `names()`.
    if (row < 0 || row >= model_->rowCount())
        return;
    selectedIndex_ = row;
    listInUse_ = true;
    // Picking a row also turns the camera source off.
    fromCamera_ = false;
    showSource();
}

void DevicenameVC::beginTyping() {
    listInUse_ = false;
    fromCamera_ = false;
    showSource();
}

void DevicenameVC::setFromCamera(bool on) {
    fromCamera_ = on;
    // Turning the camera off leaves `listInUse_` as it was, so the list or typed choice comes
    // back.
    if (on)
        txtField_->clearFocus();
    showSource();
}

void DevicenameVC::showSource() {
    const NameSource source = nameSource();
    // -1 clears the check mark.
    model_->setCheckedRow(source == NameSource::List ? selectedIndex_ : -1);
    imgviewTxt_->setVisible(source == NameSource::Typed);
    txtField_->setAccessibleDescription(source == NameSource::Typed ? tr("In use") : QString());
    {
        // The blocker keeps `toggled` from calling `setFromCamera` again while the switch is
        // synced.
        const QSignalBlocker quiet(cameraRow_);
        cameraRow_->setChecked(source == NameSource::Camera);
    }
    const QString fallback =
        listInUse_ ? QString::fromUtf8(DeviceNameListModel::names()[static_cast<std::size_t>(selectedIndex_)])
                         .trimmed()
                   : txtField_->text();
    cameraNote_->setText(source == NameSource::Camera
                             ? tr("Items without camera data use %1.").arg(fallback)
                             : tr("Names the camera or phone that took each photo or video."));
}

bool DevicenameVC::eventFilter(QObject* watched, QEvent* event) {
    // Editing begins with a click into the field or a keystroke (textEdited); focus passing through the
    // field (Tab, the window coming back) changes nothing.
    if (watched == txtField_ && event->type() == QEvent::MouseButtonPress)
        beginTyping();
    return NameEditor::eventFilter(watched, event);
}

bool DevicenameVC::save() {
    txtField_->setText(trimBlanks(txtField_->text()));
    // The typed name is needed when it is the name, or when it stands in for photos without camera data.
    if (!listInUse_ && txtField_->text().isEmpty()) {
        presenter().showMessage({QStringLiteral("Please add device name")});
        return false;
    }
    SettingsStore& store = *services_.store;
    // `setDeviceName` always receives the untrimmed list entry at `selectedIndex_`, even when the
    // typed name is in use.
    prefixes().save();
    (void)store.setBool("getTblViewBool", listInUse_);
    (void)store.setInt("setSelectedIndex", selectedIndex_);
    (void)store.setString("setCustomDeviceName", txtField_->text().toStdString());
    (void)store.setString("setDeviceName",
                          DeviceNameListModel::names()[static_cast<std::size_t>(selectedIndex_)]);
    (void)store.setBool("setDeviceNameFromCamera", fromCamera_);
    presenter().pop(true);
    return true;
}

void DevicenameVC::preview() {
    if (refuseBothLinesHidden())
        return;
    presenter().push("PreviewVC");
}

void DevicenameVC::resizeEvent(QResizeEvent* event) {
    NameEditor::resizeEvent(event);
    const QFont font = bodyFont();
    sourceSection_->setHeaderHeight(ScreenScaling::scaledLength(15) + Theme::space(2));
    sourceSection_->setRowHeight(ScreenScaling::scaledLength(50));
    cameraRow_->setFonts(font, font);
    txtField_->setFont(
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledEditorFont({}, 14).pointSizeF()));
    // Example: if scaledLength(40) gives 40, rows and the field are 40 tall and the list is at
    // least 120.
    const int row = static_cast<int>(std::lround(ScreenScaling::scaledLength(40)));
    txtField_->setMinimumHeight(row);
    delegate_->setRowHeight(row);
    delegate_->setTextFont(font);
    // The text inset scales with the screen width: 15 at 320, 30 at 640.
    delegate_->setTextInset(static_cast<int>(std::lround(15 * ScreenMetrics::current().width / 320)));
    tblView_->setMinimumHeight(3 * row);
    // Lays the items out again so the new row height takes effect at once.
    tblView_->doItemsLayout();
}

} // namespace qm
