#pragma once

#include "core/setting_value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

class SettingsStore;

/// The kind a key is declared with; colours are stored as data archives.
enum class SettingKind { Bool, Int, Double, String, StringList, Color, ColorList };

/// How a key's first-launch value is found.
enum class FirstLaunchRule {
    Absent,          ///< not written by the first launch
    Fixed,           ///< the literal in SettingSpec::fixed
    DateFontSize,    ///< trunc(W) × 30 ÷ 320
    DetectedDevice,  ///< the detected marketing name
    FiveWhites,      ///< five white colours
    PermissionState, ///< true when the access is authorised at first launch, else false or absent
    LaunchCount,     ///< 1, written by the app counting its first launch; the command line leaves it absent
};

/// The values a key accepts: numbers from `min` to `max`, both included; for lists, their number of entries.
/// An infinite `max` leaves the top open.
struct SettingRange {
    double min;
    double max;
};

/// One declared key. `fixed` is the first-launch value written as text ("1", "true", "XL", "black").
/// `range`, when given, is what `settings set` accepts and what readers clamp stored values into.
/// `choices`, when not empty, are the only strings the key takes, separated by '|' ("auto|h264|hevc").
struct SettingSpec {
    std::string_view key;
    SettingKind kind;
    FirstLaunchRule rule;
    std::string_view fixed;
    std::string_view meaning;
    std::optional<SettingRange> range = std::nullopt;
    std::string_view choices = {};
};

/// Every key the program reads or writes, in the order the stamp, style, date, position, colour and
/// counter groups list them.
std::span<const SettingSpec> settingsSchema();

/// The declaration of `key`, or nothing for an unknown key (keys are case-sensitive).
const SettingSpec* findSetting(std::string_view key);

/// Name of a kind as the CLI prints and accepts it ("bool", "int", "double", "string", "list", "color",
/// "colors").
std::string_view kindName(SettingKind kind);
std::optional<SettingKind> kindFromName(std::string_view name);

/// The range as people read it: "0 to 100", "at least 0", "at least 5 entries", "auto, h264 or hevc".
std::string describeRange(const SettingSpec& spec);

/// Whether `value` (of the key's own kind) lies in the key's range; true for a key without one. Lists count
/// their entries (a colour list its colours); a colour list that cannot be decoded is outside. A string of a
/// key with choices must be one of them.
bool inRange(const SettingSpec& spec, const SettingValue& value);

/// The integer under `key` as SettingsStore::getInt reads it, moved into the key's declared range when it
/// is stored outside (an absent key still reads 0, so the reader's own default applies).
std::int64_t clampedInt(const SettingsStore& store, std::string_view key);
/// The same for a double.
double clampedDouble(const SettingsStore& store, std::string_view key);

/// What the first launch derives values from.
struct FirstLaunchContext {
    double screenWidth = 390;
    std::string detectedDeviceName;
};

/// The value a key holds after the first launch of a fresh installation, or nothing when it stays
/// absent. Permission keys are left out (they depend on the machine's access states).
std::optional<SettingValue> firstLaunchValue(const SettingSpec& spec, const FirstLaunchContext& context);

} // namespace qm
