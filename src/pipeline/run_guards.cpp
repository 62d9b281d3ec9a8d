#include "pipeline/run_guards.h"

#include "core/settings_store.h"

namespace qm {

// Decides whether a stamping run may start from three stored settings and the caller's busy flag,
// returning the first refusal found, and maps each refusal to the text shown for it.
std::optional<RunRefusal> RunGuards::check(const SettingsStore& store, bool stampInProcess) {
    const bool deviceLineOff = store.getBool("getQuillmark");
    const bool creditLineOff = store.getBool("getShotBy");
    // The name is checked only while the credit line is on; a missing name refuses the same as the
    // placeholder.
    if (!creditLineOff) {
        const auto name = store.getString("setShotByName");
        if (!name || *name == kPlaceholderName)
            return RunRefusal::DefaultCreditName;
    }
    if (deviceLineOff && creditLineOff)
        return RunRefusal::BothLinesOff;
    // Checked last, so a settings problem is reported even while a run is under way.
    if (stampInProcess)
        return RunRefusal::Busy;
    return std::nullopt;
}

std::string_view RunGuards::message(RunRefusal refusal) {
    switch (refusal) {
    case RunRefusal::DefaultCreditName:
        return "Opps! Seems like default capture text is still there! Please add some text to add stamp.";
    case RunRefusal::BothLinesOff:
        return "Opps! Seems like both the toggles are turned off! Please TURN ON atleast one toggle to add "
               "stamp.";
    case RunRefusal::Busy:
        return "Please wait stamping is in process";
    }
    return {};
}

} // namespace qm
