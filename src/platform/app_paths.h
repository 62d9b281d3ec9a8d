#pragma once

#include <filesystem>

namespace qm {

/// Where the program's files live. `QUILLMARK_HOME` moves all of them (every test sets it).
///
/// | what | with QUILLMARK_HOME=H | otherwise |
/// |---|---|---|
/// | settings file | H/settings.sqlite3 | $XDG_CONFIG_HOME/quillmark/settings.sqlite3 |
/// | documents (custom logos) | H/Documents | $XDG_DATA_HOME/quillmark/Documents |
/// | photo library | QUILLMARK_LIBRARY, else H/Pictures | QUILLMARK_LIBRARY, else the user's Pictures folder
/// | | resources | QUILLMARK_RESOURCES, else the source tree's resources/ | same |
class AppPaths {
public:
    static std::filesystem::path homeDir();
    static std::filesystem::path settingsFile();
    static std::filesystem::path documentsDir();
    static std::filesystem::path libraryDir();
    /// The album folder inside the library ("Quillmark").
    static std::filesystem::path albumDir();
    static std::filesystem::path resourcesDir();
};

} // namespace qm
