/*
 * Credit name editor built on NameEditor. The constructor adds the photographer field under a
 * "PHOTOGRAPHER" section and fills it from "setShotByName", showing the placeholder when that key
 * is absent. Return calls save(), which trims and validates the name, then store() writes the
 * prefixes and the name and the screen pops. preview() stores without the name check and pushes
 * the preview.
 */
#include "editors/capture_by_vc.h"

#include "core/settings_store.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_composer.h"
#include "ui/max_length.h"
#include "ui/presenter.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

namespace {

const QString kPlaceholder = QStringLiteral("Your Name");

// Labels and keys handed to NameEditor for the credit switch and the prefix list; the prefix
// choices come from StampComposer::creditPrefixes().
NameEditor::Spec spec() {
    return {QObject::tr("Shot By"),
            QObject::tr("Show Credit Line"),
            "switchCapture",
            "getShotBy",
            {"setShotBYArr", "setShotByIndex", StampComposer::creditPrefixes()}};
}

} // namespace

CaptureByVC::CaptureByVC(AppServices services, Presenter& presenter, QWidget* parent)
    : NameEditor(spec(), std::move(services), presenter, parent), txtFeild_(new QLineEdit) {
    setObjectName("CaptureByVC");
    auto* section = new TableSection(tr("PHOTOGRAPHER"));
    section->setObjectName("lblName");
    section->setHeaderHeight(Theme::space(5));
    body()->addWidget(section);
    txtFeild_->setObjectName("txtFeild");
    txtFeild_->setAccessibleName(tr("Photographer's name"));
    txtFeild_->setPlaceholderText(tr("Your name as it appears on the stamp"));
    txtFeild_->setProperty("kind", "field");
    MaxLength::attach(txtFeild_, nameMaxLength);
    // With no stored name the field shows the placeholder, which viewDidAppear then selects for
    // typing over.
    txtFeild_->setText(trimBlanks(QString::fromStdString(
        services_.store->getString("setShotByName").value_or(kPlaceholder.toStdString()))));
    connect(txtFeild_, &QLineEdit::returnPressed, this, [this] { save(); });
    auto* fieldBox = new QVBoxLayout;
    fieldBox->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    fieldBox->addWidget(txtFeild_);
    body()->addLayout(fieldBox);
    body()->addStretch(1);
    setTabOrder(prefixRow(), txtFeild_);
    setTabOrder(txtFeild_, previewButton());
}

void CaptureByVC::viewDidAppear() {
    // Only the exact placeholder text is selected; a real saved name is left as it is.
    if (txtFeild_->text() == kPlaceholder) {
        txtFeild_->setFocus(Qt::OtherFocusReason);
        txtFeild_->selectAll();
    }
}

bool CaptureByVC::isMissingName(const QString& name) {
    QString squeezed = name.trimmed();
    // Removing every whitespace character turns "  your   name " into "yourname", which matches
    // the placeholder case-insensitively and counts as missing.
    squeezed.remove(QRegularExpression(QStringLiteral("\\s")));
    return squeezed.isEmpty() || squeezed.compare(QStringLiteral("YourName"), Qt::CaseInsensitive) == 0;
}

bool CaptureByVC::save() {
    // Writing the trimmed text back means the stored name is exactly the text that was validated.
    txtFeild_->setText(trimBlanks(txtFeild_->text()));
    if (isMissingName(txtFeild_->text())) {
        presenter().showMessage({QStringLiteral("Please add shot by name")});
        return false;
    }
    store();
    presenter().pop(true);
    return true;
}

void CaptureByVC::preview() {
    // When refuseBothLinesHidden() refuses, the preview ends here before anything is stored.
    if (refuseBothLinesHidden())
        return;
    store();
    presenter().push("PreviewVC");
}

void CaptureByVC::store() {
    // The name write's result is dropped; per setValue, a failure keeps the old value and prints
    // the error.
    prefixes().save();
    (void)services_.store->setString("setShotByName", txtFeild_->text().toStdString());
}

void CaptureByVC::resizeEvent(QResizeEvent* event) {
    NameEditor::resizeEvent(event);
    // Font and field height are recomputed on every resize, since the scaled sizes follow the
    // current screen.
    txtFeild_->setFont(
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledEditorFont({}, 14).pointSizeF()));
    txtFeild_->setMinimumHeight(static_cast<int>(std::lround(ScreenScaling::scaledLength(40))));
}

} // namespace qm
