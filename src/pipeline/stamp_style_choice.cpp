/*
 * Maps the style editor's four modes to their rows and to the settings keys they read and write.
 * The 36 fonts each pair a display name, shown in the list, with a stored name. choose and save
 * call each other. choose writes a font's name and display name but hands the logo and date modes
 * to save. save writes the index key for the font modes after calling choose. Neither path loops,
 * because each hands off only for the modes it does not write itself.
 */
#include "pipeline/stamp_style_choice.h"

#include "core/settings_store.h"
#include "stamp/date_stamp_formatter.h"

namespace qm {

namespace {

// Tests the sign before casting, so a row of -1 fails the first test instead of becoming a huge
// unsigned value.
bool inList(int row, std::size_t size) {
    return row >= 0 && static_cast<std::size_t>(row) < size;
}

// Turns a string_view into the std::string that the store's setters take.
std::string text(std::string_view value) {
    return std::string(value);
}

} // namespace

const std::array<StampStyleChoice::Font, 36>& StampStyleChoice::fonts() {
    // Each entry is {display, name}. Row 2, for example, shows "Traceroute" but stores
    // "TRACEROUTE". The two font modes share this list, so their row indices mean the same font.
    static constexpr std::array<Font, 36> list = {{
        {"Helvetica Neue", "Helvetica Neue"},
        {"DancingScript", "DancingScript"},
        {"Traceroute", "TRACEROUTE"},
        {"Yellowtail", "Yellowtail"},
        {"AdineKirnberg", "AdineKirnberg-Script"},
        {"Amita", "Amita-Regular"},
        {"Amita-Bold", "Amita-Bold"},
        {"Bilbo", "Bilbo-Regular"},
        {"BilboSwashCaps", "BilboSwashCaps-Regular"},
        {"Calibri", "Calibri"},
        {"CalligraphiaOne", "CalligraphiaOne"},
        {"Captureit", "Captureit"},
        {"CHAWP", "CHAWP"},
        {"Codystar", "Codystar"},
        {"ComingSoon", "ComingSoon"},
        {"Cookie", "Cookie-Regular"},
        {"Digital", "Digital-7"},
        {"EdoSZ", "EdoSZ"},
        {"Felipa", "Felipa-Regular"},
        {"ForeverBrush", "ForeverBrushScript"},
        {"HarvestBarnr", "HarvestBarnDEMO-Regular"},
        {"ImpactLabelReversed", "ImpactLabelReversed"},
        {"Julee", "Julee-Regular"},
        {"KrugmannBrush", "KrugmannBrush"},
        {"LakkiReddy", "LakkiReddy"},
        {"LoveYaLikeASister", "LoveYaLikeASister-Regular"},
        {"Madjumbles", "Madjumbles"},
        {"PatrickHand", "PatrickHand-Regular"},
        {"PatrickHandSC", "PatrickHandSC-Regular"},
        {"ReenieBeanie", "ReenieBeanie"},
        {"ShutterStone", "ShutterStone-Standard"},
        {"Sportrop", "Sportrop-Regular"},
        {"Sullivan-Bevel", "Sullivan-Bevel"},
        {"Tillana", "Tillana-Regular"},
        {"Trebuchet MS", "Trebuchet MS"},
        {"VastShadow", "VastShadow-Regular"},
    }};
    return list;
}

const std::array<std::string_view, 2>& StampStyleChoice::logoPositions() {
    static constexpr std::array<std::string_view, 2> list = {"Left to Text", "Top to Text"};
    return list;
}

std::optional<StampStyleChoice::Mode> StampStyleChoice::modeFor(std::string_view title) {
    // Matching is exact and case-sensitive against title(). Any other string gives nothing.
    for (const Mode mode : {Mode::FontStyle, Mode::LogoPosition, Mode::DateFormat, Mode::FontFormat}) {
        if (StampStyleChoice::title(mode) == title)
            return mode;
    }
    return std::nullopt;
}

std::string_view StampStyleChoice::title(Mode mode) {
    switch (mode) {
    case Mode::FontStyle:
        return "Font Style";
    case Mode::LogoPosition:
        return "Logo Position";
    case Mode::DateFormat:
        return "Date Format";
    case Mode::FontFormat:
        return "Font Format";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::vector<std::string> StampStyleChoice::rows(Mode mode) {
    std::vector<std::string> out;
    switch (mode) {
    case Mode::FontStyle:
    case Mode::FontFormat:
        // Both font modes list the display names, not the stored names.
        for (const Font& font : fonts())
            out.emplace_back(font.display);
        break;
    case Mode::LogoPosition:
        for (const std::string_view position : logoPositions())
            out.emplace_back(position);
        break;
    case Mode::DateFormat:
        for (const std::string_view pattern : DateStampFormatter::patterns())
            out.emplace_back(pattern);
        break;
    }
    return out;
}

int StampStyleChoice::currentIndex(Mode mode, const SettingsStore& store) {
    switch (mode) {
    case Mode::FontStyle:
        // The stored index is returned unchecked. Key names differ per mode: the date font uses
        // "setDateFontStyleInt".
        return static_cast<int>(store.getInt("setFontStyleInt"));
    case Mode::LogoPosition: {
        const auto position = store.getString("setLogoPosition");
        // Any stored value other than exactly "Left to Text" maps to row 1, including unknown
        // strings.
        return !position || *position == logoPositions()[0] ? 0 : 1;
    }
    case Mode::DateFormat:
        return static_cast<int>(store.getInt("setDateFormatInt"));
    case Mode::FontFormat:
        return static_cast<int>(store.getInt("setDateFontStyleInt"));
    }
    return 0;
}

void StampStyleChoice::choose(Mode mode, int row, SettingsStore& store) {
    switch (mode) {
    case Mode::FontStyle:
        if (inList(row, fonts().size())) {
            // Example: row 0 stores "Helvetica Neue" under both keys, since that entry's display
            // and name are the same.
            store.setString("setFontname", text(fonts()[static_cast<std::size_t>(row)].name));
            store.setString("settblFontname", text(fonts()[static_cast<std::size_t>(row)].display));
        }
        return;
    case Mode::FontFormat:
        if (inList(row, fonts().size())) {
            // These key names do not follow the "set" prefix of the others, so each key must be
            // used exactly as spelled here.
            store.setString("getDateFontFormat", text(fonts()[static_cast<std::size_t>(row)].name));
            store.setString("setDatetblFontFormat", text(fonts()[static_cast<std::size_t>(row)].display));
        }
        return;
    case Mode::LogoPosition:
    case Mode::DateFormat:
        // A choice in these modes writes everything the mode has.
        save(mode, row, store);
        return;
    }
}

void StampStyleChoice::save(Mode mode, int row, SettingsStore& store) {
    switch (mode) {
    case Mode::FontStyle:
        if (inList(row, fonts().size())) {
            // choose's font branches never call back into save, so this does not recurse.
            choose(mode, row, store);
            store.setInt("setFontStyleInt", row);
        }
        return;
    case Mode::FontFormat:
        if (inList(row, fonts().size())) {
            choose(mode, row, store);
            store.setInt("setDateFontStyleInt", row);
        }
        return;
    case Mode::LogoPosition:
        if (inList(row, logoPositions().size()))
            store.setString("setLogoPosition", text(logoPositions()[static_cast<std::size_t>(row)]));
        return;
    case Mode::DateFormat:
        if (inList(row, DateStampFormatter::patterns().size())) {
            // Writes the pattern string and its index together, so the two keys always agree when
            // written through here.
            store.setString("getDateFormat",
                            text(DateStampFormatter::patterns()[static_cast<std::size_t>(row)]));
            store.setInt("setDateFormatInt", row);
        }
        return;
    }
}

} // namespace qm
