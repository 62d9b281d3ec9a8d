#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SettingsStore;

/// What the stamp style list editor picks in each of its modes, and which settings it reads and writes.
/// No widgets: the editor shows `rows()` and reports the row the user chose.
///
/// | mode            | rows              | index from                              | keys written |
/// |-----------------|-------------------|-----------------------------------------|---------------------------------------|
/// | "Font Style"    | font display names| "setFontStyleInt"                       | "setFontname",
/// "settblFontname", "setFontStyleInt" | | "Logo Position" | the two layouts   | 0 for "Left to Text" or
/// absent, else 1  | "setLogoPosition"                     | | "Date Format"   | the 60 patterns   |
/// "setDateFormatInt"                      | "getDateFormat", "setDateFormatInt"   | | "Font Format"   | font
/// display names| "setDateFontStyleInt"                   | "getDateFontFormat", "setDatetblFontFormat",
/// "setDateFontStyleInt" |
class StampStyleChoice {
public:
    enum class Mode { FontStyle, LogoPosition, DateFormat, FontFormat };

    struct Font {
        std::string_view display; ///< what the list shows
        std::string_view name;    ///< what is stored and loaded
    };
    /// The 36 stamp fonts in list order.
    static const std::array<Font, 36>& fonts();
    /// "Left to Text", "Top to Text".
    static const std::array<std::string_view, 2>& logoPositions();

    /// The mode named by a title ("Font Style", "Logo Position", "Date Format", "Font Format").
    static std::optional<Mode> modeFor(std::string_view title);
    static std::string_view title(Mode mode);

    /// The list's rows in `mode`: display names, layout names or date patterns.
    static std::vector<std::string> rows(Mode mode);
    /// The row chosen now, read from the settings (0 when the key holds nothing). It may lie outside the
    /// list when the store holds an index from elsewhere.
    static int currentIndex(Mode mode, const SettingsStore& store);
    /// Choosing `row` writes at once what the mode writes on a choice: the font's name and display name, the
    /// pattern and its index, or the layout name. A row outside the list writes nothing.
    static void choose(Mode mode, int row, SettingsStore& store);
    /// Leaving the editor writes every key of the mode from `row` (the font modes' index key included). A row
    /// outside the list writes nothing.
    static void save(Mode mode, int row, SettingsStore& store);
};

} // namespace qm
