#pragma once

#include <string>

namespace qm {

/// Hardware model identifier → marketing name for the device line.
class DeviceModelNames {
public:
    /// The running machine's identifier: QUILLMARK_MODEL_IDENTIFIER when set, else the DMI product name
    /// (when present and not a vendor placeholder), else uname's machine field.
    static std::string modelIdentifier();
    /// The table's name for `identifier`; "Simulator " + the name of SIMULATOR_MODEL_IDENTIFIER (else
    /// "iOS") for "i386"/"x86_64"; the identifier itself when the table does not know it.
    static std::string marketingName(const std::string& identifier);
    /// marketingName(modelIdentifier()), computed once per process.
    static const std::string& detectedDeviceName();
    /// Whether a DMI product name is a vendor placeholder rather than a model ("System Product Name", …).
    static bool isPlaceholderProductName(const std::string& name);
};

} // namespace qm
