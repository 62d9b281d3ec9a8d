// `quillmark settings`: lists, reads, writes and resets the settings store.

#include "cli/cli_command.h"
#include "core/color_archive.h"
#include "core/launch_sequence.h"
#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "platform/screen_metrics.h"
#include "stamp/device_model_names.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

namespace qm::cli {

namespace {

// Shown on stdout for help and on stderr for bad usage; the ranges it names are enforced by
// inRange and worded by describeRange.
const char* kUsage =
    "usage: quillmark settings list\n"
    "       quillmark settings get KEY\n"
    "       quillmark settings set KEY VALUE [--kind bool|int|double|string|list|color|colors]\n"
    "       quillmark settings reset\n"
    "       quillmark settings keys\n\n"
    "Values: bool true/false, list as a JSON array of strings, color as #RRGGBB or #RRGGBBAA,\n"
    "colors as comma-separated colours. Colours print as #RRGGBBAA. A value must be of the key's own\n"
    "kind (--kind only confirms it) and inside the key's range (sizes and opacities 0 to 100, indices\n"
    "from 0, at least five recent colours); 'set' refuses anything else and names the range.\n"
    "'keys' prints every key, one a line, without opening the store.\n";

// Each channel is clamped to 0..1, scaled to 255 and rounded, and alpha is always printed.
// Example: red 0.5 gives 127.5, rounded to 128, printed "80"; opaque pure red prints "#FF0000FF".
std::string colorHex(const Color& color) {
    char buffer[16];
    auto byte = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(color.red), byte(color.green),
                  byte(color.blue), byte(color.alpha));
    return buffer;
}

// Accepts an optional '#', then six or eight hex digits; with six, alpha stays 255. Each pair must
// be read whole, so "#FF80G0" fails at "G0". Example: "#FF8000" gives red 1.0, green 128/255, blue
// 0 and alpha 1.0.
std::optional<Color> parseColor(std::string text) {
    if (!text.empty() && text[0] == '#')
        text.erase(0, 1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    unsigned components[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        const char* begin = text.data() + 2 * i;
        auto [end, ec] = std::from_chars(begin, begin + 2, components[i], 16);
        if (ec != std::errc() || end != begin + 2)
            return std::nullopt;
    }
    return Color{components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, components[3] / 255.0};
}

// The printed form follows the stored kind, not the schema's kind.
std::string formatValue(const SettingValue& value) {
    switch (kindOf(value)) {
    case StoredKind::Bool:
        return std::get<bool>(value) ? "true" : "false";
    case StoredKind::Int:
        return std::to_string(std::get<std::int64_t>(value));
    case StoredKind::Double: {
        char buffer[64];
        // to_chars with no format gives the shortest text that reads back to the same double, so a
        // value printed by get can be passed to set unchanged.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
        return std::string(buffer, end);
    }
    case StoredKind::String:
        return std::get<std::string>(value);
    case StoredKind::StringList: {
        QJsonArray array;
        for (const auto& item : std::get<std::vector<std::string>>(value))
            array.append(QString::fromStdString(item));
        return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
    }
    // A data blob is tried first as one colour, then as a list of colours, and otherwise is shown
    // only by its size, for example "<12 bytes>".
    case StoredKind::Data: {
        const Bytes& data = std::get<Bytes>(value);
        if (auto color = unarchiveColor(data))
            return colorHex(*color);
        if (auto colors = unarchiveColorList(data)) {
            std::string out;
            for (const Color& color : *colors)
                out += (out.empty() ? "" : ",") + colorHex(color);
            return out;
        }
        return "<" + std::to_string(data.size()) + " bytes>";
    }
    }
    // Reached only when kindOf returns a kind outside the switch.
    return {};
}

// The kind comes from the schema, so the same text can be valid for one key and refused for
// another.
std::optional<SettingValue> parseValue(SettingKind kind, const std::string& text) {
    switch (kind) {
    case SettingKind::Bool:
        // Each truth value has three accepted spellings; anything else, including "True", is
        // refused.
        if (text == "true" || text == "1" || text == "yes")
            return SettingValue{true};
        if (text == "false" || text == "0" || text == "no")
            return SettingValue{false};
        return std::nullopt;
    case SettingKind::Int: {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number: "12a", "" and values beyond the range of int64
        // (result_out_of_range) are all refused.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return SettingValue{value};
    }
    case SettingKind::Double: {
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars accepts "inf" and "nan", so isfinite is what keeps them out.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
            return std::nullopt;
        return SettingValue{value};
    }
    case SettingKind::String:
        // Taken verbatim; an empty string is a valid value.
        return SettingValue{text};
    case SettingKind::StringList: {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        // Only a JSON array of strings passes; "[]" gives an empty list, and ["a", 1] is refused
        // at the number.
        if (!document.isArray())
            return std::nullopt;
        std::vector<std::string> list;
        for (const auto& item : document.array()) {
            if (!item.isString())
                return std::nullopt;
            list.push_back(item.toString().toStdString());
        }
        return SettingValue{list};
    }
    case SettingKind::Color: {
        auto color = parseColor(text);
        if (!color)
            return std::nullopt;
        return SettingValue{archiveColor(*color)};
    }
    // The text is split on commas and every piece must parse as a colour. "#FF0000,,#00FF00" fails
    // on the empty middle piece; a single trailing comma adds no piece, so "#FF0000," is one
    // colour. Empty text yields no colours and is refused.
    case SettingKind::ColorList: {
        std::vector<Color> colors;
        std::stringstream stream(text);
        std::string item;
        while (std::getline(stream, item, ',')) {
            auto color = parseColor(item);
            if (!color)
                return std::nullopt;
            colors.push_back(*color);
        }
        if (colors.empty())
            return std::nullopt;
        return SettingValue{archiveColorList(colors)};
    }
    }
    return std::nullopt;
}

// Walks the schema, not the store, so the keys print in schema order and a stored key outside the
// schema never appears; a key without a value prints "absent".
int list() {
    const SettingsStore& store = SettingsStore::shared();
    for (const SettingSpec& spec : settingsSchema()) {
        const auto value = store.getValue(std::string(spec.key));
        std::printf("%-36.*s %-7.*s %s\n", static_cast<int>(spec.key.size()), spec.key.data(),
                    static_cast<int>(kindName(spec.kind).size()), kindName(spec.kind).data(),
                    value ? formatValue(*value).c_str() : "absent");
    }
    return kExitOk;
}

// Prints the error itself, so callers only choose the exit status.
const SettingSpec* knownKey(const std::string& key) {
    const SettingSpec* spec = findSetting(key);
    if (!spec)
        std::fprintf(stderr, "quillmark settings: unknown key '%s' (see 'quillmark settings list')\n",
                     key.c_str());
    return spec;
}

// An unknown key is a usage error (2); a known key with no stored value is a failure (1).
int get(const std::string& key) {
    if (!knownKey(key))
        return kExitUsage;
    const auto value = SettingsStore::shared().getValue(key);
    if (!value) {
        std::fprintf(stderr, "quillmark settings: %s is absent\n", key.c_str());
        return kExitFailure;
    }
    std::printf("%s\n", formatValue(*value).c_str());
    return kExitOk;
}

// A change to a store that keeps nothing (its file could not be opened or was locked) is not a success.
bool storeKeepsChanges(const SettingsStore& store) {
    if (const auto& reason = store.notKeptReason()) {
        std::fprintf(stderr, "quillmark settings: nothing was stored: %s\n", reason->describe().c_str());
        return false;
    }
    return true;
}

// --kind may stand anywhere and takes the next argument; everything else is positional, and
// exactly KEY and VALUE must remain. The checks run in order: key known, --kind matching, value
// parsed, value in range, store able to keep changes, then the write, so nothing is written unless
// every earlier check passed.
int set(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::optional<SettingKind> kind;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--kind") {
            // The assignment inside the condition both parses the kind and records it; a missing
            // or unknown name stops here.
            if (i + 1 >= args.size() || !(kind = kindFromName(args[i + 1]))) {
                std::fprintf(stderr,
                             "quillmark settings: --kind takes bool, int, double, string, list, color or "
                             "colors\n");
                return kExitUsage;
            }
            ++i;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const SettingSpec* spec = knownKey(positional[0]);
    if (!spec)
        return kExitUsage;
    const std::string_view declared = kindName(spec->kind);
    if (kind && *kind != spec->kind) {
        std::fprintf(stderr, "quillmark settings: %s holds %.*s values, not %.*s\n", positional[0].c_str(),
                     static_cast<int>(declared.size()), declared.data(),
                     static_cast<int>(kindName(*kind).size()), kindName(*kind).data());
        return kExitUsage;
    }
    const auto value = parseValue(spec->kind, positional[1]);
    if (!value) {
        std::fprintf(stderr, "quillmark settings: '%s' is not a valid %.*s value for %s\n",
                     positional[1].c_str(), static_cast<int>(declared.size()), declared.data(),
                     positional[0].c_str());
        return kExitUsage;
    }
    if (!inRange(*spec, *value)) {
        std::fprintf(stderr, "quillmark settings: '%s' is outside the range of %s: %s\n",
                     positional[1].c_str(), positional[0].c_str(), describeRange(*spec).c_str());
        return kExitUsage;
    }
    // Checked before writing so that a store that would drop the change is reported as a failure
    // instead of a silent success.
    if (!storeKeepsChanges(SettingsStore::shared()))
        return kExitFailure;
    if (auto stored = SettingsStore::shared().setValue(positional[0], *value); !stored) {
        std::fprintf(stderr, "quillmark settings: %s\n", stored.error().describe().c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// Clears every key, then writes the first-launch state again for the current screen width and
// detected device name. If that second step fails, the clear is not undone.
int reset() {
    SettingsStore& store = SettingsStore::shared();
    if (!storeKeepsChanges(store))
        return kExitFailure;
    if (auto cleared = store.clear(); !cleared) {
        std::fprintf(stderr, "quillmark settings: %s\n", cleared.error().describe().c_str());
        return kExitFailure;
    }
    if (auto prepared = ensureFirstLaunchState(store, ScreenMetrics::current().width,
                                               DeviceModelNames::detectedDeviceName());
        !prepared) {
        std::fprintf(stderr, "quillmark settings: %s\n", prepared.error().describe().c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// Reads only the schema, so it works without opening the store.
int keys() {
    for (const SettingSpec& spec : settingsSchema())
        std::printf("%.*s\n", static_cast<int>(spec.key.size()), spec.key.data());
    return kExitOk;
}

// With no arguments the usage goes to stderr with status 2; with help it goes to stdout with 0.
// "keys" is matched before prepareSettings so it works even when the store cannot be read. A verb
// with the wrong number of arguments falls through to the usage error; "set" counts its own.
int run(const std::vector<std::string>& args) {
    if (args.empty() || wantsHelp(args)) {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : kExitOk;
    }
    if (args == std::vector<std::string>{"keys"})
        return keys();
    if (!prepareSettings())
        return kExitFailure;
    const std::string& verb = args[0];
    if (verb == "list" && args.size() == 1)
        return list();
    if (verb == "get" && args.size() == 2)
        return get(args[1]);
    if (verb == "set")
        return set(std::vector<std::string>(args.begin() + 1, args.end()));
    if (verb == "reset" && args.size() == 1)
        return reset();
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// draws = false: main starts a QCoreApplication, so this command needs no window system.
const CommandRegistration registration({"settings", "list, read, change or reset the stored settings", run,
                                        nullptr, false});

} // namespace

} // namespace qm::cli
