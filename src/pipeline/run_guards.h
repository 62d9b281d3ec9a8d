#pragma once

#include <optional>
#include <string_view>

namespace qm {

class SettingsStore;

/// Why a stamping run is refused before it starts.
enum class RunRefusal {
    DefaultCreditName, ///< the credit line is on and the name is missing or still "Your Name"
    BothLinesOff,      ///< the device line and the credit line are both switched off
    Busy,              ///< a run is already under way
};

/// The home screen's run guards, in the order they are applied; the GUI's entries and the command line share
/// them so that nothing gets stamped with the placeholder name.
class RunGuards {
public:
    /// The credit name a fresh installation shows until the user types one.
    static constexpr std::string_view kPlaceholderName = "Your Name";

    /// The first guard that refuses a run, or nothing when the run may start. Reads "getShotBy",
    /// "setShotByName" and "getQuillmark" from `store`; `stampInProcess` is the caller's run flag.
    static std::optional<RunRefusal> check(const SettingsStore& store, bool stampInProcess = false);

    /// The exact text shown to the user for a refusal (the alert title or the snackbar text).
    static std::string_view message(RunRefusal refusal);
};

} // namespace qm
