#pragma once

#include <functional>

class QWidget;

namespace qm {

class Presenter;
class SettingsStore;

/// Run once at start. When `store` keeps nothing (its file could not be opened), tells the user before any
/// change is made: an alert naming the file and the reason, with "Quit" (runs `quit`) and "Continue without
/// saving". From then on `window`'s title says that changes are not saved. Returns whether the alert was
/// shown.
bool warnIfSettingsNotKept(const SettingsStore& store, Presenter& presenter, QWidget& window,
                           std::function<void()> quit);

/// The window title while settings changes are not kept.
extern const char* const kUnsavedWindowTitle;

} // namespace qm
