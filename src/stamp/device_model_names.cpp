/*
 * Turns the machine's hardware identifier into the name shown on the device line. The identifier
 * comes from an environment override or from sysfs, where DMI and device-tree values are read in
 * turn and vendor placeholder strings are rejected. marketingName then looks the identifier up in
 * a table compiled from device_model_table.inc, with a separate path for simulator identifiers.
 * detectedDeviceName caches the result for the process.
 */
#include "stamp/device_model_names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace qm {

namespace {

struct ModelRow {
    std::string_view name;
    std::initializer_list<std::string_view> identifiers;
};

const std::unordered_map<std::string_view, std::string_view>& identifierTable() {
    // Built on first use; C++ initialises the static once even with concurrent callers. For an
    // identifier listed in two rows, emplace keeps the first row's name.
    static const auto table = [] {
        static const ModelRow rows[] = {
#include "stamp/device_model_table.inc"
        };
        std::unordered_map<std::string_view, std::string_view> map;
        for (const ModelRow& row : rows)
            for (std::string_view identifier : row.identifiers)
                map.emplace(identifier, row.name);
        return map;
    }();
    return table;
}

std::string trim(std::string text) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool DeviceModelNames::isPlaceholderProductName(const std::string& name) {
    // Trimming and lower-casing first makes " Default String " and "DEFAULT STRING" match the
    // list.
    const std::string value = lower(trim(name));
    if (value.empty())
        return true;
    static const std::string_view placeholders[] = {
        "system product name",
        "to be filled by o.e.m.",
        "default string",
        "not applicable",
        "not specified",
        "none",
        "unknown",
        "system name",
        "product name",
        "type1productconfigid",
        "o.e.m.",
        "oem",
        "standard pc",
        "system version",
        "version",
        "x.x",
        "n/a",
    };
    if (std::any_of(std::begin(placeholders), std::end(placeholders),
                    [&](std::string_view p) { return value == p; }))
        return true;
    // A bare version ("1.0", "Rev 1.xx", "V2") names a board revision, not a model.
    std::string_view rest = value;
    // Only one prefix is removed, and "rev" is tried before "v". For example, "rev 1.xx" leaves "
    // 1.xx", whose characters are all allowed, so it is a placeholder, while "v8 turbo" is not. A
    // bare "v" leaves nothing and also counts as one.
    for (std::string_view prefix : {"rev", "v"})
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            break;
        }
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'x' || c == ' ';
    });
}

std::string DeviceModelNames::linuxModelName(const std::filesystem::path& sysfs) {
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file gives an empty string, which isPlaceholderProductName
        // treats as a placeholder, so the loop moves on to the next source.
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // Device-tree strings end with a NUL.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        return trim(text);
    };
    const auto dmi = sysfs / "class" / "dmi" / "id";
    for (const auto& path : {dmi / "product_name", dmi / "product_version",
                             sysfs / "firmware" / "devicetree" / "base" / "model"}) {
        if (const std::string name = read(path); !isPlaceholderProductName(name))
            return name;
    }
    return std::string(kNeutralName);
}

std::string DeviceModelNames::modelIdentifier() {
    // An empty variable counts as unset, so the sysfs lookup still runs.
    if (const char* forced = std::getenv("QUILLMARK_MODEL_IDENTIFIER"); forced && *forced)
        return forced;
    return linuxModelName("/sys");
}

std::string DeviceModelNames::marketingName(const std::string& identifier) {
    if (identifier == "i386" || identifier == "x86_64") {
        const char* simulated = std::getenv("SIMULATOR_MODEL_IDENTIFIER");
        // One level of recursion resolves the simulated identifier through the table. With the
        // variable unset the inner name is "iOS", giving "Simulator iOS" unless the table maps
        // "iOS".
        const std::string inner = simulated ? simulated : "iOS";
        // A simulator variable naming a simulator again would recurse forever; it is shown as it is.
        if (inner == "i386" || inner == "x86_64")
            return "Simulator " + inner;
        return "Simulator " + marketingName(inner);
    }
    return tableName(identifier).value_or(identifier);
}

std::optional<std::string> DeviceModelNames::tableName(const std::string& identifier) {
    const auto& table = identifierTable();
    if (auto it = table.find(identifier); it != table.end())
        return std::string(it->second);
    return std::nullopt;
}

const std::string& DeviceModelNames::detectedDeviceName() {
    // The function-local static fixes the name at the first call, so later changes to the
    // environment are not seen.
    static const std::string name = marketingName(modelIdentifier());
    return name;
}

} // namespace qm
