#pragma once

#include <QImage>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SettingsStore;

/// The user's own logos: one PNG file per entry in the documents folder (AppPaths::documentsDir()), named
/// "FavoritesContactStandardImage" followed by the entry's index in decimal (no extension), and the list of
/// file names under the settings key of the same name. Entry 0 is the add tile; real logos start at 1.
/// Main thread only.
class CustomLogoStore {
public:
    static constexpr std::string_view kPrefix = "FavoritesContactStandardImage";

    /// The file of entry `index`.
    static std::filesystem::path filePath(std::size_t index);

    /// Reads files 0 to (length of the name list − 1) in order; a file that cannot be read or decoded is
    /// left out, so every later entry moves down one place. Empty when the key is absent.
    static std::vector<QImage> loadCustomLogos(const SettingsStore& store);

    /// Writes each image as PNG to the next files after the listed ones (starting at file 0 when the key is
    /// absent), each through a temporary file renamed into place, appends their names and stores the list.
    /// A file that cannot be written prints the error on the console; its name is listed all the same and
    /// the next image is written.
    static void appendCustomLogos(SettingsStore& store, const std::vector<QImage>& images);

    /// Removes the name list, then appends `images` (nothing when empty): files 0 to count − 1 are
    /// overwritten; older files with higher numbers stay on disk, no longer listed.
    static void rewriteCustomLogos(SettingsStore& store, const std::vector<QImage>& images);

    /// The add tile: the artwork resources/logos/ic_add.svg drawn at kAddTileSize pixels on transparency
    /// (ARGB32 premultiplied); a transparent square with one console line when the artwork is missing.
    static QImage addTileImage();
    static constexpr int kAddTileSize = 200;

    /// Makes entry 0 the add tile when the store has no entries yet (name list absent or empty) by
    /// appending addTileImage(); does nothing otherwise, so every caller (the launch sequence, the home
    /// screen, the logo editor) may call it at any time and the tile is stored exactly once. A name list
    /// that cannot be read (a locked or damaged store) is left alone.
    static void ensureAddTile(SettingsStore& store);
};

} // namespace qm
