#pragma once

#include <QFont>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

/// The stamp fonts by the names the settings store (“Helvetica Neue”, “Amita-Bold”, “Roboto-Medium”, …).
///
/// The table `fonts.json` maps each name to a font file and the family and style inside it; the files are
/// added to Qt's font database with QFontDatabase::addApplicationFont, so a QGuiApplication (or
/// QApplication) must exist before the first call to shared() or the constructor. Every call is
/// thread-safe.
class FontRegistry {
public:
    /// The registry of `AppPaths::resourcesDir()/fonts.json`, loaded on first use.
    static FontRegistry& shared();

    /// Loads the table at `table`; relative file paths in it are relative to the table's folder. A missing
    /// or malformed table, a missing file or a file Qt cannot load prints one console line and leaves that
    /// name (or every name) unregistered.
    explicit FontRegistry(const std::filesystem::path& table);

    /// The registered font for a stored font name at `pointSize` points (> 0), with the exact family, weight
    /// and slant of its table row. An unknown or unloadable name gives the default sans at that size and
    /// prints “font <name> not found; using the default sans” once per name for the registry's lifetime.
    QFont font(const std::string& name, double pointSize) const;
    /// Whether `name` is in the table and its file loaded.
    bool has(const std::string& name) const;
    /// The loaded names, in table order.
    std::vector<std::string> names() const;

    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

private:
    std::vector<std::string> order_;
    std::unordered_map<std::string, QFont> fonts_;
    mutable std::mutex warnedMutex_;
    mutable std::set<std::string> warned_;
};

} // namespace qm
