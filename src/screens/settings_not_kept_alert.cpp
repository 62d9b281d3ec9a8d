/*
 * Shows the start-up warning for a settings store that cannot keep changes. When the store reports
 * no reason, nothing happens and false comes back. Otherwise the window title changes for good and
 * an alert names the wanted file and the reason, offering Quit or going on.
 */
#include "screens/settings_not_kept_alert.h"

#include "core/settings_store.h"
#include "ui/presenter.h"

#include <QWidget>

namespace qm {

const char* const kUnsavedWindowTitle = "Quillmark — changes are not saved";

bool warnIfSettingsNotKept(const SettingsStore& store, Presenter& presenter, QWidget& window,
                           std::function<void()> quit) {
    const auto& reason = store.notKeptReason();
    // No reason means the store keeps its settings, so the title stays untouched.
    if (!reason)
        return false;
    // The title is set before the alert, so it still shows after the user chooses to go on.
    window.setWindowTitle(QString::fromUtf8(kUnsavedWindowTitle));
    const QString file = QString::fromStdString(store.wantedFile().string());
    // Quit runs the caller's function. "Continue without saving" has an empty action and only
    // dismisses the alert.
    presenter.showAlert(
        {QObject::tr("Settings Cannot Be Saved"),
         QObject::tr("Quillmark cannot open its settings file %1: %2.\n\nYou can go on, but every change you "
                     "make will be lost when Quillmark closes. To keep your settings, quit, make the file's "
                     "folder writable (or free some disk space, or close the other program using it) and "
                     "start again.")
             .arg(file, QString::fromStdString(reason->describe())),
         {{QObject::tr("Quit"), AlertButton::Style::Destructive, std::move(quit)},
          {QObject::tr("Continue without saving"), AlertButton::Style::Cancel, {}}}});
    return true;
}

} // namespace qm
