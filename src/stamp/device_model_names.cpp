#include "stamp/device_model_names.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

namespace qm {

namespace {

struct ModelRow {
    std::string_view name;
    std::initializer_list<std::string_view> identifiers;
};

const std::unordered_map<std::string_view, std::string_view>& identifierTable() {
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
    };
    return std::any_of(std::begin(placeholders), std::end(placeholders),
                       [&](std::string_view p) { return value == p; });
}

std::string DeviceModelNames::modelIdentifier() {
    if (const char* forced = std::getenv("QUILLMARK_MODEL_IDENTIFIER"); forced && *forced)
        return forced;
    std::ifstream dmi("/sys/class/dmi/id/product_name");
    std::string product;
    if (dmi && std::getline(dmi, product)) {
        product = trim(product);
        if (!isPlaceholderProductName(product))
            return product;
    }
    utsname info{};
    if (uname(&info) == 0)
        return std::string(info.machine);
    return {};
}

std::string DeviceModelNames::marketingName(const std::string& identifier) {
    if (identifier == "i386" || identifier == "x86_64") {
        const char* simulated = std::getenv("SIMULATOR_MODEL_IDENTIFIER");
        const std::string inner = simulated ? simulated : "iOS";
        // A simulator variable naming a simulator again would recurse forever; it is shown as it is.
        if (inner == "i386" || inner == "x86_64")
            return "Simulator " + inner;
        return "Simulator " + marketingName(inner);
    }
    const auto& table = identifierTable();
    if (auto it = table.find(identifier); it != table.end())
        return std::string(it->second);
    return identifier;
}

const std::string& DeviceModelNames::detectedDeviceName() {
    static const std::string name = marketingName(modelIdentifier());
    return name;
}

} // namespace qm
