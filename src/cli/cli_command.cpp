/*
 * Keeps commands in a function-local static vector, sorted by name after every add, and finds them
 * by exact name with a linear scan; find returns a pointer into that vector, which a later add can
 * invalidate. prepareSettings brings the shared settings store to its first-launch state for the
 * current screen width and detected device, printing any failure to stderr.
 */
#include "cli/cli_command.h"

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "platform/screen_metrics.h"
#include "stamp/device_model_names.h"

#include <algorithm>
#include <cstdio>

namespace qm::cli {

namespace {
// A function-local static is constructed on first use, whatever the order of static initialisation
// across files.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}
} // namespace

void CommandRegistry::add(const Command& command) {
    auto& commands = registry();
    commands.push_back(command);
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

const std::vector<Command>& CommandRegistry::all() {
    return registry();
}

const Command* CommandRegistry::find(std::string_view name) {
    for (const Command& command : registry())
        if (command.name == name)
            return &command;
    return nullptr;
}

bool prepareSettings() {
    const auto prepared = ensureFirstLaunchState(SettingsStore::shared(), ScreenMetrics::current().width,
                                                 DeviceModelNames::detectedDeviceName());
    if (!prepared)
        std::fprintf(stderr, "quillmark: %s\n", prepared.error().describe().c_str());
    return prepared.has_value();
}

bool wantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

} // namespace qm::cli
