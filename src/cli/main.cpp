#include "cli/cli_command.h"
#include "cli/window_system.h"
#include "core/settings_store.h"
#include "platform/app_config.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: quillmark [--version] [--help] COMMAND [ARGS...]\n\n"
                 "Stamps a credit watermark onto photos and videos with the app's settings.\n\ncommands:\n");
    for (const auto& command : qm::cli::CommandRegistry::all())
        std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                     static_cast<int>(command.summary.size()), command.summary.data());
    std::fprintf(out, "\nRun 'quillmark COMMAND --help' for a command's options.\n");
}

// Usage, help and the version, which need no command; nothing when a command is asked for.
std::optional<int> answerWithoutCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        printUsage(stderr);
        return qm::cli::kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage(stdout);
        return qm::cli::kExitOk;
    }
    if (args[0] == "--version") {
        std::printf("quillmark %s\n", qm::AppConfig::current().version.c_str());
        return qm::cli::kExitOk;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // Help and the version are answered before Qt's GUI module starts (it leaves these arguments alone):
    // they need no platform, fonts or event loop.
    if (argc > 1)
        if (const auto status = answerWithoutCommand(std::vector<std::string>(argv + 1, argv + 2)))
            return *status;
    const qm::cli::Command* named = argc > 1 ? qm::cli::CommandRegistry::find(argv[1]) : nullptr;
    const bool draws = !named || named->draws;
    // Text and images are drawn with Qt's GUI module; the CLI never opens a window, so without a reachable
    // window system (an ssh login, cron, a container) it draws offscreen whatever the environment names.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); !platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else if (draws && !qm::cli::windowSystemReachable(platform))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else if (draws && std::string_view(platform).find("offscreen") == std::string_view::npos)
        // A server that answers but refuses the connection (no authority to use it) fails inside Qt.
        setenv("QT_QPA_PLATFORM", (std::string(platform) + ";offscreen").c_str(), 1);
    // Without a session (cron, ssh, CI) Qt falls back to a private runtime folder but warns on every run.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/runtime-" + std::to_string(getuid());
        if (mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST)
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    if (named && named->prepare)
        named->prepare(std::vector<std::string>(argv + 2, argv + argc));
    // A command that draws nothing needs no platform plugin, and so no display.
    std::unique_ptr<QCoreApplication> app;
    if (draws)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    // Qt has taken its own options (-platform, -reverse, …) out of the arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto status = answerWithoutCommand(args))
        return *status;
    const auto* command = qm::cli::CommandRegistry::find(args[0]);
    if (!command) {
        std::fprintf(stderr, "quillmark: unknown command '%s'\n\n", args[0].c_str());
        printUsage(stderr);
        return qm::cli::kExitUsage;
    }
    if (auto resources = qm::AppPaths::checkResources(); !resources) {
        std::fprintf(stderr, "quillmark: %s\n", resources.error().describe().c_str());
        return qm::cli::kExitFailure;
    }
    const int status = command->run(std::vector<std::string>(args.begin() + 1, args.end()));
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds end the usual way, so that the leak checker sees the whole teardown.
    return status;
#else
    // The command's work is done and saved. The process ends without tearing down Qt and the static objects
    // (the font database, the platform plugin and the like): nothing of them outlives it, and
    // unloading them costs more than a small photo's stamp. The settings store is closed first, so that its
    // journal is checkpointed and removed as on any close.
    qm::SettingsStore::setShared(nullptr);
    std::fflush(nullptr);
    _exit(status);
#endif
}
