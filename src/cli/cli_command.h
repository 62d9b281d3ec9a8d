#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::cli {

/// Exit statuses of every command.
enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

/// One sub-command of `quillmark`: its name, a one-line summary for --help, and its entry point, which
/// gets the arguments after the command name and returns the exit status. `prepare`, when set, gets the
/// same arguments before Qt's GUI module starts (Qt's own options not yet taken out), to start work that
/// needs none of it; it prints nothing. `draws` says whether the command draws text or pictures and so
/// needs Qt's GUI module; a command that does not runs without any window system.
struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(const std::vector<std::string>& args);
    void (*prepare)(const std::vector<std::string>& args) = nullptr;
    bool draws = true;
};

/// Commands register themselves from their own source file with a static CommandRegistration.
class CommandRegistry {
public:
    static void add(const Command& command);
    static const std::vector<Command>& all();
    static const Command* find(std::string_view name);
};

struct CommandRegistration {
    explicit CommandRegistration(const Command& command) { CommandRegistry::add(command); }
};

/// Prepares the settings store every command works with: opens the shared store and, on a store never
/// set up, writes the first-launch state (without counting a launch). False, after one line on standard
/// error, when the store cannot be read or written; the command should then stop.
bool prepareSettings();

/// True when `args` asks for help ("-h" or "--help").
bool wantsHelp(const std::vector<std::string>& args);

} // namespace qm::cli
