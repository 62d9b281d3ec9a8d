#pragma once

#include "editors/name_editor.h"

class QLineEdit;

namespace qm {

/// The credit name editor: whether the credit line shows, its prefix and the photographer's name
/// (`txtFeild`). The switch and the prefix are stored at once; the name on save, on back and on preview.
/// Save and back refuse an empty name and the placeholder "Your Name" in any spacing and letter case.
class CaptureByVC : public NameEditor {
    Q_OBJECT
public:
    /// The name field's length limit, in user-perceived characters.
    static constexpr int nameMaxLength = 40;

    CaptureByVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewDidAppear() override;
    /// `btnSave:` and `btnCancel:` (the back action): validates the name, saves, goes back.
    bool save() override;
    /// `btnPreview:`: saves without validating the name and opens the preview.
    void preview() override;

    /// Whether `name` (trimmed) is empty or the placeholder once blanks are removed, in any letter case.
    static bool isMissingName(const QString& name);

    QLineEdit* nameField() const { return txtFeild_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void store();

    QLineEdit* txtFeild_;
};

} // namespace qm
