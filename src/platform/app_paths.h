#pragma once

#include "platform/error.h"

#include <filesystem>

namespace qm {

/// Where the program's files live. `QUILLMARK_HOME` moves all of them (every test sets it).
///
/// | what | with QUILLMARK_HOME=H | otherwise |
/// |---|---|---|
/// | settings file | H/settings.sqlite3 | $XDG_CONFIG_HOME/quillmark/settings.sqlite3 |
/// | documents (custom logos) | H/Documents | $XDG_DATA_HOME/quillmark/Documents |
/// | photo library | QUILLMARK_LIBRARY, else H/Pictures | QUILLMARK_LIBRARY, else the user's Pictures folder
/// | resources | QUILLMARK_RESOURCES, else share/quillmark beside the program's bin folder | same |
///
/// The resource folder follows the running program, so an installed tree works from any prefix it is moved
/// to; the build tree links build/share/quillmark to the source tree's resources.
class AppPaths {
public:
    static std::filesystem::path homeDir();
    static std::filesystem::path settingsFile();
    static std::filesystem::path documentsDir();
    static std::filesystem::path libraryDir();
    /// The album folder inside the library ("Quillmark").
    static std::filesystem::path albumDir();
    static std::filesystem::path resourcesDir();
    /// The folder of the running program's executable (empty when the system cannot tell).
    static std::filesystem::path programDir();
    /// The resource folder when it holds every resource the programs read, else an error naming the folder
    /// and what it lacks. The programs check this once at start so a broken installation fails clearly.
    static Result<std::filesystem::path> checkResources();
};

} // namespace qm
