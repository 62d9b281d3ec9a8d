/*
 * Describes every known setting in one constant table: key, stored kind, first-launch rule, fixed
 * default text, help text, an optional numeric range and an optional choice list. Lookups scan the
 * table linearly. describeRange and inRange both give a choice list precedence over the range. The
 * clamp helpers pull a stored number into its range only when the key is listed, ranged and
 * present. firstLaunchValue turns a spec's rule and default text into the value written on a fresh
 * installation.
 */
#include "core/settings_schema.h"

#include "core/color.h"
#include "core/color_archive.h"

#include "core/settings_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qm {

namespace {

using K = SettingKind;
using R = FirstLaunchRule;

// Infinity as a range top means no upper bound, and describeRange and clampedInt both test for it
// with isinf.
constexpr double kOpen = std::numeric_limits<double>::infinity();
constexpr SettingRange kPercent{0, 100};
constexpr SettingRange kIndex{0, kOpen};
constexpr SettingRange kCount{0, kOpen};
constexpr SettingRange kPosition{0, 8}; // the nine position names

// The array size is deduced from the initialiser, so adding an entry needs no count change.
// findSetting returns the first match, so a second entry with the same key would never be found.
constexpr std::array kSchema = {
    // Stamp lines
    SettingSpec{"getQuillmark", K::Bool, R::Absent, "", "true means the device line is switched off"},
    SettingSpec{"getShotBy", K::Bool, R::Absent, "", "true means the credit line is switched off"},
    SettingSpec{"setQuillmarkArr", K::StringList, R::Absent, "", "the user's device-line prefix list"},
    SettingSpec{"setQuillmarkIndex", K::Int, R::Fixed, "1", "index of the chosen device-line prefix", kIndex},
    SettingSpec{"setShotBYArr", K::StringList, R::Absent, "", "the user's credit prefix list"},
    SettingSpec{"setShotByIndex", K::Int, R::Fixed, "1", "index of the chosen credit prefix", kIndex},
    SettingSpec{"setShotByName", K::String, R::Absent, "", "the photographer's name on the credit line"},
    SettingSpec{"setDeviceName", K::String, R::DetectedDevice, "", "device name picked from the model list"},
    SettingSpec{"setCustomDeviceName", K::String, R::DetectedDevice, "", "device name typed by the user"},
    SettingSpec{"getTblViewBool", K::Bool, R::Absent, "",
                "true: the stamp uses setDeviceName; false: setCustomDeviceName"},
    SettingSpec{"setSelectedIndex", K::Int, R::Absent, "", "row of the model list last chosen", kIndex},
    SettingSpec{"setDeviceNameFromCamera", K::Bool, R::Absent, "",
                "true: each item's device line names the camera that took it (its EXIF or container make and "
                "model), the stored device name when the item carries none"},
    // Stamp style
    SettingSpec{"setFontname", K::String, R::Absent, "", "font of the two stamp lines"},
    SettingSpec{"setFontStyleInt", K::Int, R::Absent, "", "index of that font in the font list", kIndex},
    SettingSpec{"settblFontname", K::String, R::Absent, "", "display name of that font"},
    SettingSpec{"setLogoPosition", K::String, R::Absent, "", "logo layout: Left to Text or Top to Text"},
    SettingSpec{"saveColor", K::Color, R::Fixed, "black", "colour of the stamp's text"},
    SettingSpec{"getBGColorMode", K::Bool, R::Absent, "", "the stamp has a background colour"},
    SettingSpec{"setBGColor", K::Color, R::Absent, "", "the stamp's background colour"},
    SettingSpec{"getCollviewBool", K::Bool, R::Absent, "",
                "true: the logo is one of the user's custom logos"},
    SettingSpec{"setImageColor", K::Bool, R::Absent, "", "keeps the home panel from tinting its logo swatch"},
    SettingSpec{"getSelectedImageIndex", K::Int, R::Absent, "", "index of the chosen logo", kIndex},
    SettingSpec{"setlogoColor", K::Color, R::Fixed, "black", "tint colour of a built-in logo"},
    SettingSpec{"getTopLogoWidthRatio", K::Double, R::Fixed, "1.0", "width / height of the chosen logo",
                SettingRange{0.01, 100}},
    SettingSpec{"FavoritesContactStandardImage", K::StringList, R::Absent, "",
                "names of the custom logo files"},
    SettingSpec{"setStampSliderValue", K::Int, R::Fixed, "50", "stamp width in percent of (W - 20)",
                kPercent},
    SettingSpec{"setStampTransValue", K::Int, R::Fixed, "100", "stamp opacity in percent", kPercent},
    SettingSpec{"setStampSize", K::String, R::Fixed, "XL", "size label reported by the feedback mail"},
    // Date stamp
    SettingSpec{"getDateTimeStamp", K::Bool, R::Absent, "", "the date stamp is shown and composited"},
    SettingSpec{"getDateFormat", K::String, R::Fixed, "MM/dd/yy hh:mm aaa", "date pattern"},
    SettingSpec{"setDateFormatInt", K::Int, R::Fixed, "10", "index of that pattern", SettingRange{0, 59}},
    SettingSpec{"getDateFontFormat", K::String, R::Absent, "", "font of the date stamp"},
    SettingSpec{"setDateFontStyleInt", K::Int, R::Absent, "", "index of that font", kIndex},
    SettingSpec{"setDatetblFontFormat", K::String, R::Absent, "", "display name of that font"},
    SettingSpec{"getDateFontSize", K::Int, R::DateFontSize, "", "point size of the date font",
                SettingRange{1, 500}},
    SettingSpec{"getDSColor", K::Color, R::Absent, "", "colour of the date text"},
    SettingSpec{"getBGDTColorMode", K::Bool, R::Absent, "", "the date stamp has a background colour"},
    SettingSpec{"setBGDTColor", K::Color, R::Absent, "", "the date stamp's background colour"},
    SettingSpec{"setDateSliderValue", K::Int, R::Fixed, "30", "date width in percent of (W - 20)", kPercent},
    SettingSpec{"setDateTransValue", K::Int, R::Fixed, "100", "date opacity in percent", kPercent},
    // Positions
    SettingSpec{"position", K::String, R::Absent, "", "the stamp's position name"},
    SettingSpec{"getPositionInt", K::Int, R::Fixed, "6", "the stamp's position index", kPosition},
    SettingSpec{"getDatePosition", K::String, R::Absent, "", "the date stamp's position name"},
    SettingSpec{"getDSlocationInt", K::Int, R::Fixed, "8", "the date stamp's position index", kPosition},
    SettingSpec{"setYvalue", K::Int, R::Absent, "", "the stamp's horizontal offset in points"},
    SettingSpec{"setXvalue", K::Int, R::Absent, "", "the stamp's vertical offset in points"},
    SettingSpec{"setXvalueCenter", K::Int, R::Absent, "", "the stamp's horizontal offset from the centre"},
    SettingSpec{"setYvalueCenter", K::Int, R::Absent, "", "the stamp's vertical offset from the centre"},
    SettingSpec{"setdateXvalue", K::Int, R::Absent, "", "the date stamp's horizontal offset"},
    SettingSpec{"setDateYvalue", K::Int, R::Absent, "", "the date stamp's vertical offset"},
    SettingSpec{"setDateXvalueCenter", K::Int, R::Absent, "",
                "the date stamp's horizontal offset from the centre"},
    SettingSpec{"setDateYvalueCenter", K::Int, R::Absent, "",
                "the date stamp's vertical offset from the centre"},
    SettingSpec{"setShowOnboarding", K::Bool, R::Absent, "", "the position editor's hint has been shown"},
    // Colour editor state
    SettingSpec{"ColorsKey", K::ColorList, R::FiveWhites, "", "the recent-colour list",
                SettingRange{5, kOpen}},
    SettingSpec{"getrecentColorint", K::Int, R::Fixed, "20", "recent colour picked last, 20 for none",
                SettingRange{0, 20}},
    SettingSpec{"setcolorint", K::Int, R::Fixed, "2", "where the text colour was picked", kIndex},
    SettingSpec{"setcolorintlogo", K::Int, R::Fixed, "2", "where the logo colour was picked", kIndex},
    SettingSpec{"setDSColorInt", K::Int, R::Absent, "", "where the date colour was picked", kIndex},
    SettingSpec{"setcolorBGint", K::Int, R::Absent, "", "where the stamp background colour was picked",
                kIndex},
    SettingSpec{"setcolorBGDTint", K::Int, R::Absent, "", "where the date background colour was picked",
                kIndex},
    // Counters, one-time flags, messages and permissions
    SettingSpec{"LaunchCounter", K::Int, R::LaunchCount, "", "number of app launches", kCount},
    SettingSpec{"setReviewCounter", K::Int, R::Fixed, "0", "rating-prompt counter", kCount},
    SettingSpec{"setStampCount", K::Int, R::Absent, "", "photos and videos stamped so far", kCount},
    SettingSpec{"setFirstTime", K::Bool, R::Fixed, "true", "the first-launch set-up has run"},
    SettingSpec{"setDSIntBool", K::Bool, R::Fixed, "true", "the date-position index repair has run"},
    SettingSpec{"getlogoColourBool", K::Bool, R::Fixed, "true", "the logo-colour repair has run"},
    SettingSpec{"getrecentColorsBool", K::Bool, R::Fixed, "true", "the recent-colour list exists"},
    SettingSpec{"getNewUpdate", K::Bool, R::Absent, "", "the model-list index repair has run"},
    SettingSpec{"setnotificationBool", K::Bool, R::Absent, "",
                "an opened push message waits for the home screen"},
    SettingSpec{"getNotificationType", K::String, R::Absent, "", "type of the last opened push message"},
    SettingSpec{"getNotificationTitle", K::String, R::Absent, "", "title of the last opened push message"},
    SettingSpec{"setCameraPermissionBool", K::Bool, R::PermissionState, "", "camera access granted"},
    SettingSpec{"setMicrophonePermissionBool", K::Bool, R::PermissionState, "", "microphone access granted"},
    SettingSpec{"setPhotolibraryPermissionBool", K::Bool, R::PermissionState, "",
                "photo-library access granted"},
    SettingSpec{"setCameraPermissiontouchBool", K::Bool, R::Absent, "", "the camera row was tapped"},
    SettingSpec{"setMicrophonePermissiontouchBool", K::Bool, R::Absent, "", "the microphone row was tapped"},
    SettingSpec{"setPhotolibraryPermissiontouchBool", K::Bool, R::Absent, "",
                "the photo-library row was tapped"},
    // Stamping engine limits and encoding (the command line's flags override them)
    SettingSpec{"videoCodec", K::String, R::Absent, "",
                "codec of stamped videos: auto keeps HEVC as HEVC and makes H.264 of the rest (readers use "
                "auto)",
                std::nullopt, "auto|h264|hevc"},
    SettingSpec{"videoPreset", K::String, R::Absent, "",
                "x264/x265 speed preset for stamped videos (readers use veryfast)"},
    SettingSpec{
        "videoCRF", K::Int, R::Absent, "",
        "x264/x265 quality for stamped videos, 0 to 51, given to either encoder as it is (readers use "
        "20 for H.264 and one from the source's bitrate for HEVC)",
        SettingRange{0, 51}},
    SettingSpec{"maxPhotoMegapixels", K::Int, R::Absent, "",
                "largest photo accepted, in megapixels, against decompression bombs (readers use 250)",
                SettingRange{1, 10000}},
};

// kindName and kindFromName both scan this one list, so a listed name and its kind always convert
// back to each other. A kind missing here prints as "?", and a name missing here is rejected.
constexpr std::array<std::pair<SettingKind, std::string_view>, 7> kKindNames = {{
    {K::Bool, "bool"},
    {K::Int, "int"},
    {K::Double, "double"},
    {K::String, "string"},
    {K::StringList, "list"},
    {K::Color, "color"},
    {K::ColorList, "colors"},
}};

} // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const SettingSpec> settingsSchema() {
    return kSchema;
}

const SettingSpec* findSetting(std::string_view key) {
    // This is a linear scan by exact, case-sensitive key, and nullptr marks a key the table does
    // not list.
    auto it =
        std::find_if(kSchema.begin(), kSchema.end(), [&](const SettingSpec& s) { return s.key == key; });
    return it == kSchema.end() ? nullptr : &*it;
}

std::string_view kindName(SettingKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind)
            return name;
    return "?";
}

std::optional<SettingKind> kindFromName(std::string_view name) {
    for (const auto& [k, n] : kKindNames)
        if (n == name)
            return k;
    return std::nullopt;
}

std::string describeRange(const SettingSpec& spec) {
    // A choice list takes precedence over any range, so such a setting is described by its choices
    // alone.
    if (!spec.choices.empty()) {
        std::string text(spec.choices);
        // For "auto|h264|hevc" the last bar is replaced first, giving "auto|h264 or hevc". The
        // loop below then turns the remaining bars into commas, giving "auto, h264 or hevc".
        if (const auto last = text.rfind('|'); last != std::string::npos)
            text.replace(last, 1, " or ");
        // Searching again from the start after each replacement works because ", " contains no
        // bar.
        for (std::size_t bar; (bar = text.find('|')) != std::string::npos;)
            text.replace(bar, 1, ", ");
        return text;
    }
    if (!spec.range)
        return "any value";
    // 32 characters hold any %g rendering of a double, including an exponent form.
    const auto number = [](double value) {
        char buffer[32];
        // %g drops trailing zeros, so 1.0 prints as "1" and 0.01 as "0.01".
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return std::string(buffer);
    };
    // Only list kinds get a unit, because their range bounds the entry count rather than a value.
    // ColorsKey's range {5, infinity} reads "at least 5 entries".
    const bool list = spec.kind == K::StringList || spec.kind == K::ColorList;
    const std::string unit = list ? " entries" : "";
    // An open top gives the open form, e.g. kIndex reads "at least 0". A closed one, e.g.
    // kPercent, reads "0 to 100".
    if (std::isinf(spec.range->max))
        return "at least " + number(spec.range->min) + unit;
    return number(spec.range->min) + " to " + number(spec.range->max) + unit;
}

bool inRange(const SettingSpec& spec, const SettingValue& value) {
    // Choices apply only to a string value. A value of another kind falls through to the range
    // check.
    if (!spec.choices.empty() && kindOf(value) == StoredKind::String) {
        const std::string_view text = std::get<std::string>(value);
        // Each pass compares the text before the next bar. When no bar is left, substr takes the
        // rest, so the final choice is still compared before returning false.
        for (std::string_view rest = spec.choices;;) {
            const auto bar = rest.find('|');
            if (rest.substr(0, bar) == text)
                return true;
            if (bar == std::string_view::npos)
                return false;
            rest.remove_prefix(bar + 1);
        }
    }
    // Without a range, any value of any kind passes.
    if (!spec.range)
        return true;
    // The measure is the number itself for Int and Double and the entry count for lists.
    double measure = 0;
    switch (kindOf(value)) {
    case StoredKind::Int:
        measure = static_cast<double>(std::get<std::int64_t>(value));
        break;
    case StoredKind::Double:
        measure = std::get<double>(value);
        break;
    case StoredKind::StringList:
        measure = static_cast<double>(std::get<std::vector<std::string>>(value).size());
        break;
    // Data is read as an archived colour list. Bytes that do not unarchive fail the check;
    // otherwise the colour count is measured, so ColorsKey needs at least five colours.
    case StoredKind::Data: {
        const auto colors = unarchiveColorList(std::get<Bytes>(value));
        if (!colors)
            return false;
        measure = static_cast<double>(colors->size());
        break;
    }
    // Bool and String have no numeric measure, so a range never rejects them.
    case StoredKind::Bool:
    case StoredKind::String:
        return true;
    }
    // Both bounds are inclusive, and a NaN double fails both comparisons, so it counts as out of
    // range.
    return measure >= spec.range->min && measure <= spec.range->max;
}

std::int64_t clampedInt(const SettingsStore& store, std::string_view key) {
    const std::string name(key);
    const std::int64_t value = store.getInt(name);
    const SettingSpec* spec = findSetting(key);
    // The value is returned unchanged for unknown, unranged or absent keys. An absent key
    // therefore keeps whatever getInt reports for it instead of being raised to the minimum.
    if (!spec || !spec->range || !store.getValue(name))
        return value;
    // The bounds are small whole numbers, exact as doubles; an open top stays open.
    const auto low = static_cast<std::int64_t>(spec->range->min);
    // For example, setStampSliderValue stored as 140 comes back as 100, and stored as -5 comes
    // back as 0. The stored value itself is not rewritten.
    if (value < low)
        return low;
    // Converting infinity to an integer is undefined behaviour, so the isinf test has to come
    // before the cast.
    if (!std::isinf(spec->range->max) && value > static_cast<std::int64_t>(spec->range->max))
        return static_cast<std::int64_t>(spec->range->max);
    return value;
}

double clampedDouble(const SettingsStore& store, std::string_view key) {
    const std::string name(key);
    const double value = store.getDouble(name);
    const SettingSpec* spec = findSetting(key);
    if (!spec || !spec->range || !store.getValue(name))
        return value;
    // std::clamp returns NaN unchanged because every comparison with it is false, so NaN is mapped
    // to the minimum here. A NaN getTopLogoWidthRatio yields 0.01.
    if (std::isnan(value))
        return spec->range->min;
    // Infinite values are clamped too: +inf for getTopLogoWidthRatio gives 100.
    return std::clamp(value, spec->range->min, spec->range->max);
}

std::optional<SettingValue> firstLaunchValue(const SettingSpec& spec, const FirstLaunchContext& context) {
    // The rule is checked first, and only Fixed falls through to parse the spec's default text by
    // kind. Absent and PermissionState give nothing, so those keys stay unset on a fresh
    // installation.
    switch (spec.rule) {
    case R::Absent:
    case R::PermissionState:
        return std::nullopt;
    case R::DateFontSize:
        // The width is truncated before the integer scaling: a width of 375.5 gives 375 * 30 / 320
        // = 11250 / 320 = 35.
        return SettingValue{static_cast<std::int64_t>(std::trunc(context.screenWidth)) * 30 / 320};
    case R::DetectedDevice:
        return SettingValue{context.detectedDeviceName};
    case R::LaunchCount:
        // LaunchCount yields 1, the counter value of a first launch.
        return SettingValue{std::int64_t{1}};
    case R::FiveWhites:
        // Five white colours are archived as one list, which meets ColorsKey's range of at least
        // five entries.
        return SettingValue{archiveColorList(std::vector<Color>(5, Color::white()))};
    case R::Fixed:
        break;
    }
    const std::string text(spec.fixed);
    switch (spec.kind) {
    case K::Bool:
        // Any text other than "true" gives false.
        return SettingValue{text == "true"};
    case K::Int:
        // std::stoll throws on text that is not a number. Every Fixed Int entry in the table has a
        // numeric default.
        return SettingValue{static_cast<std::int64_t>(std::stoll(text))};
    case K::Double:
        return SettingValue{std::stod(text)};
    case K::String:
        return SettingValue{text};
    case K::Color:
        // Only "white" selects white; "black" and any other text give black.
        return SettingValue{archiveColor(text == "white" ? Color::white() : Color::black())};
    // List kinds have no fixed text form, so a Fixed list spec gets no value.
    case K::StringList:
    case K::ColorList:
        break;
    }
    return std::nullopt;
}

} // namespace qm
