/*
 * Resolves every location the program uses from environment variables, with QUILLMARK_HOME taking
 * precedence over the XDG defaults and HOME, and /tmp used when HOME is unset. Each function
 * recomputes its path on every call, so the current environment decides the result. checkResources
 * compares the resource folder against the entries the programs read and reports the first one
 * that is missing.
 */
#include "platform/app_paths.h"

#include <QStandardPaths>

#include <cstdlib>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so "VAR=" never yields an empty path.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

fs::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = env(variable))
        return value;
    const char* home = env("HOME");
    return fs::path(home ? home : "/tmp") / fallbackUnderHome;
}

} // namespace

fs::path AppPaths::homeDir() {
    if (const char* home = env("QUILLMARK_HOME"))
        return home;
    return xdgDir("XDG_CONFIG_HOME", ".config") / "quillmark";
}

fs::path AppPaths::settingsFile() {
    return homeDir() / "settings.sqlite3";
}

fs::path AppPaths::documentsDir() {
    if (const char* home = env("QUILLMARK_HOME"))
        return fs::path(home) / "Documents";
    return xdgDir("XDG_DATA_HOME", ".local/share") / "quillmark" / "Documents";
}

fs::path AppPaths::libraryDir() {
    if (const char* library = env("QUILLMARK_LIBRARY"))
        return library;
    if (const char* home = env("QUILLMARK_HOME"))
        return fs::path(home) / "Pictures";
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        return pictures.toStdString();
    // Passing HOME as the variable makes xdgDir return $HOME itself, or /tmp, and Pictures is
    // appended to that.
    return xdgDir("HOME", "") / "Pictures";
}

fs::path AppPaths::albumDir() {
    return libraryDir() / "Quillmark";
}

fs::path AppPaths::resourcesDir() {
    if (const char* resources = env("QUILLMARK_RESOURCES"))
        return resources;
    // For a program at /opt/q/bin/quillmark this gives /opt/q/share/quillmark; when programDir is
    // empty the result is the relative path share/quillmark.
    return (programDir().parent_path() / "share" / "quillmark").lexically_normal();
}

fs::path AppPaths::programDir() {
    std::error_code error;
    // /proc/self/exe is the Linux link to the running executable, and the error_code overload
    // reports failure instead of throwing.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable.parent_path();
}

Result<fs::path> AppPaths::checkResources() {
    const fs::path dir = resourcesDir();
    const char* origin = env("QUILLMARK_RESOURCES") ? " (from QUILLMARK_RESOURCES)" : "";
    std::error_code error;
    if (!fs::is_directory(dir, error))
        return fail(ErrorCode::NotFound, std::string("the resource folder is missing") + origin,
                    dir.string());
    // Only presence is checked, so any kind of file or folder satisfies an entry; the first
    // missing entry is the one reported.
    for (const char* entry : {"config.json", "fonts.json", "icons", "logos", "samples", "style"}) {
        if (!fs::exists(dir / entry, error))
            return fail(ErrorCode::NotFound, std::string("the resource folder lacks ") + entry + origin,
                        dir.string());
    }
    return dir;
}

} // namespace qm
