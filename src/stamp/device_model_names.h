#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// Hardware model identifier → marketing name for the device line.
class DeviceModelNames {
public:
    /// The running machine's identifier: QUILLMARK_MODEL_IDENTIFIER when set, else linuxModelName("/sys").
    static std::string modelIdentifier();
    /// The model of a Linux machine from its sysfs folder `sysfs` (normally /sys): the DMI product name
    /// (class/dmi/id/product_name) unless it is a placeholder, then the DMI product version, which some
    /// vendors use for the marketing name, unless that is one too; then the device-tree model of boards
    /// without DMI (firmware/devicetree/base/model); else kNeutralName. Never a phone simulator's name.
    static std::string linuxModelName(const std::filesystem::path& sysfs);
    /// The name of a machine that tells nothing about its model; reads as "Shot With Linux".
    static constexpr std::string_view kNeutralName = "Linux";
    /// The table's name for `identifier`; "Simulator " + the name of SIMULATOR_MODEL_IDENTIFIER (else
    /// "iOS") for "i386"/"x86_64"; the identifier itself when the table does not know it.
    static std::string marketingName(const std::string& identifier);
    /// The table's name for `identifier` (exact, case-sensitive), or nothing when the table does not know it.
    static std::optional<std::string> tableName(const std::string& identifier);
    /// marketingName(modelIdentifier()), computed once per process.
    static const std::string& detectedDeviceName();
    /// Whether a DMI product name or version is a vendor placeholder rather than a model ("System Product
    /// Name", "To Be Filled By O.E.M.", "System Version", a bare version number such as "1.0", …).
    static bool isPlaceholderProductName(const std::string& name);
};

} // namespace qm
