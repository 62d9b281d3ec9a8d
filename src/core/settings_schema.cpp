#include "core/settings_schema.h"

#include "core/color.h"
#include "core/color_archive.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qm {

namespace {

using K = SettingKind;
using R = FirstLaunchRule;

constexpr std::array kSchema = {
    // Stamp lines
    SettingSpec{"getQuillmark", K::Bool, R::Absent, "", "true means the device line is switched off"},
    SettingSpec{"getShotBy", K::Bool, R::Absent, "", "true means the credit line is switched off"},
    SettingSpec{"setQuillmarkArr", K::StringList, R::Absent, "", "the user's device-line prefix list"},
    SettingSpec{"setQuillmarkIndex", K::Int, R::Fixed, "1", "index of the chosen device-line prefix"},
    SettingSpec{"setShotBYArr", K::StringList, R::Absent, "", "the user's credit prefix list"},
    SettingSpec{"setShotByIndex", K::Int, R::Fixed, "1", "index of the chosen credit prefix"},
    SettingSpec{"setShotByName", K::String, R::Absent, "", "the photographer's name on the credit line"},
    SettingSpec{"setDeviceName", K::String, R::DetectedDevice, "", "device name picked from the model list"},
    SettingSpec{"setCustomDeviceName", K::String, R::DetectedDevice, "", "device name typed by the user"},
    SettingSpec{"getTblViewBool", K::Bool, R::Absent, "",
                "true: the stamp uses setDeviceName; false: setCustomDeviceName"},
    SettingSpec{"setSelectedIndex", K::Int, R::Absent, "", "row of the model list last chosen"},
    // Stamp style
    SettingSpec{"setFontname", K::String, R::Absent, "", "font of the two stamp lines"},
    SettingSpec{"setFontStyleInt", K::Int, R::Absent, "", "index of that font in the font list"},
    SettingSpec{"settblFontname", K::String, R::Absent, "", "display name of that font"},
    SettingSpec{"setLogoPosition", K::String, R::Absent, "", "logo layout: Left to Text or Top to Text"},
    SettingSpec{"saveColor", K::Color, R::Fixed, "black", "colour of the stamp's text"},
    SettingSpec{"getBGColorMode", K::Bool, R::Absent, "", "the stamp has a background colour"},
    SettingSpec{"setBGColor", K::Color, R::Absent, "", "the stamp's background colour"},
    SettingSpec{"getCollviewBool", K::Bool, R::Absent, "",
                "true: the logo is one of the user's custom logos"},
    SettingSpec{"setImageColor", K::Bool, R::Absent, "", "keeps the home panel from tinting its logo swatch"},
    SettingSpec{"getSelectedImageIndex", K::Int, R::Absent, "", "index of the chosen logo"},
    SettingSpec{"setlogoColor", K::Color, R::Fixed, "black", "tint colour of a built-in logo"},
    SettingSpec{"getTopLogoWidthRatio", K::Double, R::Fixed, "1.0", "width / height of the chosen logo"},
    SettingSpec{"FavoritesContactStandardImage", K::StringList, R::Absent, "",
                "names of the custom logo files"},
    SettingSpec{"setStampSliderValue", K::Int, R::Fixed, "50", "stamp width in percent of (W - 20)"},
    SettingSpec{"setStampTransValue", K::Int, R::Fixed, "100", "stamp opacity in percent"},
    SettingSpec{"setStampSize", K::String, R::Fixed, "XL", "size label reported by the feedback mail"},
    // Date stamp
    SettingSpec{"getDateTimeStamp", K::Bool, R::Absent, "", "the date stamp is shown and composited"},
    SettingSpec{"getDateFormat", K::String, R::Fixed, "MM/dd/yy hh:mm aaa", "date pattern"},
    SettingSpec{"setDateFormatInt", K::Int, R::Fixed, "10", "index of that pattern"},
    SettingSpec{"getDateFontFormat", K::String, R::Absent, "", "font of the date stamp"},
    SettingSpec{"setDateFontStyleInt", K::Int, R::Absent, "", "index of that font"},
    SettingSpec{"setDatetblFontFormat", K::String, R::Absent, "", "display name of that font"},
    SettingSpec{"getDateFontSize", K::Int, R::DateFontSize, "", "point size of the date font"},
    SettingSpec{"getDSColor", K::Color, R::Absent, "", "colour of the date text"},
    SettingSpec{"getBGDTColorMode", K::Bool, R::Absent, "", "the date stamp has a background colour"},
    SettingSpec{"setBGDTColor", K::Color, R::Absent, "", "the date stamp's background colour"},
    SettingSpec{"setDateSliderValue", K::Int, R::Fixed, "30", "date width in percent of (W - 20)"},
    SettingSpec{"setDateTransValue", K::Int, R::Fixed, "100", "date opacity in percent"},
    // Positions
    SettingSpec{"position", K::String, R::Absent, "", "the stamp's position name"},
    SettingSpec{"getPositionInt", K::Int, R::Fixed, "6", "the stamp's position index"},
    SettingSpec{"getDatePosition", K::String, R::Absent, "", "the date stamp's position name"},
    SettingSpec{"getDSlocationInt", K::Int, R::Fixed, "4", "the date stamp's position index"},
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
    SettingSpec{"ColorsKey", K::ColorList, R::FiveWhites, "", "the recent-colour list"},
    SettingSpec{"getrecentColorint", K::Int, R::Fixed, "20", "recent colour picked last, 20 for none"},
    SettingSpec{"setcolorint", K::Int, R::Fixed, "2", "where the text colour was picked"},
    SettingSpec{"setcolorintlogo", K::Int, R::Fixed, "2", "where the logo colour was picked"},
    SettingSpec{"setDSColorInt", K::Int, R::Absent, "", "where the date colour was picked"},
    SettingSpec{"setcolorBGint", K::Int, R::Absent, "", "where the stamp background colour was picked"},
    SettingSpec{"setcolorBGDTint", K::Int, R::Absent, "", "where the date background colour was picked"},
    // Counters, one-time flags, messages and permissions
    SettingSpec{"LaunchCounter", K::Int, R::LaunchCount, "", "number of app launches"},
    SettingSpec{"setReviewCounter", K::Int, R::Fixed, "0", "rating-prompt counter"},
    SettingSpec{"setStampCount", K::Int, R::Absent, "", "photos and videos stamped so far"},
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
    SettingSpec{"videoPreset", K::String, R::Absent, "",
                "x264 speed preset for stamped videos (readers use veryfast)"},
    SettingSpec{"videoCRF", K::Int, R::Absent, "",
                "x264 quality for stamped videos, 0 to 51 (readers use 20)"},
    SettingSpec{"maxPhotoMegapixels", K::Int, R::Absent, "",
                "largest photo accepted, in megapixels, against decompression bombs (readers use 250)"},
};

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

std::span<const SettingSpec> settingsSchema() {
    return kSchema;
}

const SettingSpec* findSetting(std::string_view key) {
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

std::optional<SettingValue> firstLaunchValue(const SettingSpec& spec, const FirstLaunchContext& context) {
    switch (spec.rule) {
    case R::Absent:
    case R::PermissionState:
        return std::nullopt;
    case R::DateFontSize:
        return SettingValue{static_cast<std::int64_t>(std::trunc(context.screenWidth)) * 30 / 320};
    case R::DetectedDevice:
        return SettingValue{context.detectedDeviceName};
    case R::LaunchCount:
        return SettingValue{std::int64_t{1}};
    case R::FiveWhites:
        return SettingValue{archiveColorList(std::vector<Color>(5, Color::white()))};
    case R::Fixed:
        break;
    }
    const std::string text(spec.fixed);
    switch (spec.kind) {
    case K::Bool:
        return SettingValue{text == "true"};
    case K::Int:
        return SettingValue{static_cast<std::int64_t>(std::stoll(text))};
    case K::Double:
        return SettingValue{std::stod(text)};
    case K::String:
        return SettingValue{text};
    case K::Color:
        return SettingValue{archiveColor(text == "white" ? Color::white() : Color::black())};
    case K::StringList:
    case K::ColorList:
        break;
    }
    return std::nullopt;
}

} // namespace qm
