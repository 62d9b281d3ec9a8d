#include "platform/app_paths.h"

#include <QStandardPaths>

#include <cstdlib>

namespace qm {

namespace fs = std::filesystem;

namespace {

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
    return xdgDir("HOME", "") / "Pictures";
}

fs::path AppPaths::albumDir() {
    return libraryDir() / "Quillmark";
}

fs::path AppPaths::resourcesDir() {
    if (const char* resources = env("QUILLMARK_RESOURCES"))
        return resources;
    return fs::path(QUILLMARK_SOURCE_DIR) / "resources";
}

} // namespace qm
