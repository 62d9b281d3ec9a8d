#pragma once

#include <QFont>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

/// The stamp fonts by the names the settings store (“Helvetica Neue”, “Amita-Bold”, “Roboto-Medium”, …).
///
/// The table `fonts.json` maps each name to a font file and the family and style inside it. A file is added
/// to Qt's font database (QFontDatabase::addApplicationFont) when one of its names is first asked for, so a
/// stamp in one font does not read the other thirty-odd files; a QGuiApplication (or QApplication) must
/// exist before that. Every call is thread-safe.
class FontRegistry {
public:
    /// The registry of `AppPaths::resourcesDir()/fonts.json`, loaded on first use.
    static FontRegistry& shared();

    /// Reads the table at `table`; relative file paths in it are relative to the table's folder. A missing
    /// or malformed table prints one console line and registers nothing; a missing file, a file Qt cannot
    /// load or one without the row's family prints one console line when the name is first asked for, and
    /// leaves that name unregistered.
    explicit FontRegistry(const std::filesystem::path& table);

    /// The registered font for a stored font name at `pointSize` points (> 0), with the exact family, weight
    /// and slant of its table row. An unknown or unloadable name gives the default sans at that size and
    /// prints “font <name> not found; using the default sans” once per name for the registry's lifetime.
    QFont font(const std::string& name, double pointSize) const;
    /// Whether `name` is in the table and its file loads.
    bool has(const std::string& name) const;
    /// The names whose files load, in table order (every file is loaded).
    std::vector<std::string> names() const;

    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

private:
    struct Row {
        std::filesystem::path file;
        QString family, style;
    };

    // The font of `name`, its file loaded on first use; null when it is unknown or cannot load. Called
    // with mutex_ held.
    const QFont* loadLocked(const std::string& name) const;

    std::vector<std::string> order_;
    std::unordered_map<std::string, std::vector<Row>> rows_; // the rows of each name, in table order
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, std::optional<QFont>> fonts_; // names asked for so far
    mutable std::map<std::filesystem::path, QStringList> files_;          // families of each file added
    mutable std::set<std::string> warned_;
};

} // namespace qm
