#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>

namespace qm {

/// The application's identity and addresses, read from `resources/config.json` (or the file named by
/// `QUILLMARK_CONFIG`). Nothing here is compiled in.
struct AppConfig {
    std::string version;             ///< short version string shown on the launch screen
    std::string bundleId;            ///< identifier the store lookup uses
    std::string pushAppId;           ///< the push service's application identifier
    std::string storeLookupAddress;  ///< base address of the store lookup service
    std::string storePageAddress;    ///< the application's store page
    std::string reviewAddress;       ///< where a review request sends the user
    std::string shareLink;           ///< link appended to the share message
    std::string supportAddress;      ///< feedback mail recipient
    std::string privacyAddress;      ///< privacy policy page
    std::string remoteConfigAddress; ///< remote configuration (other apps list)

    /// Reads and parses `path`. Errors: Io when unreadable, TooLarge past 256 KiB (nothing more is read),
    /// Corrupt when not a JSON object.
    static Result<AppConfig> loadFrom(const std::filesystem::path& path);
    /// The configuration in effect: QUILLMARK_CONFIG if set, else resources/config.json; on failure
    /// prints one console line and returns the built-in version with empty addresses.
    static const AppConfig& current();
};

} // namespace qm
