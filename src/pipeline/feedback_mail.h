#pragma once

#include "platform/error.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace qm {

class DateStampFormatter;
class SettingsStore;

/// What the feedback mail tells support about the device.
struct DeviceFacts {
    std::string version;    ///< the app's short version string
    std::string deviceName; ///< detectedDeviceName
    std::string osVersion;  ///< "major.minor.patch"
    std::string country;    ///< the locale's region in English ("United States"), or empty
};

/// Why a feedback message is not sent.
enum class FeedbackRefusal { Offline, TooShort, NoMail };

/// The feedback mail: the user's message with device facts, access states and the stamp settings appended,
/// handed to the desktop's mail program as a mailto address. Pure text building; no widgets.
class FeedbackMail {
public:
    static constexpr int minimumLength = 12;
    static constexpr const char* subject = "Quillmark - iOS";
    static constexpr const char* placeholder = "Type your suggestions and feedbacks here.";

    /// The access-status block ("Permission Status:\nCamera Permission : YES\nGallery Permission : …\n\n").
    static std::string permissionBlock(const std::string& camera, const std::string& gallery);

    /// The settings summary, each value read from `store` now (colours as "#RRGGBB", black when unset), the
    /// "Type" line formatted now by `dates` in the stored date pattern.
    static std::string settingsSummary(const SettingsStore& store, const DateStampFormatter& dates);

    /// The whole body: the message, the device facts, `permissions` (permissionBlock) and `summary`.
    static std::string body(const std::string& message, const DeviceFacts& device,
                            const std::string& permissions, const std::string& summary);

    /// `message` without leading and trailing blanks (spaces and tabs; line breaks stay).
    static QString trimBlanks(const QString& message);

    /// The first reason not to send a trimmed `message`: offline, then shorter than 12 characters (or the
    /// placeholder), then no mail program.
    static std::optional<FeedbackRefusal> refusal(const QString& message, bool connected, bool canSendMail);

    /// The facts of this machine: `version`, detectedDeviceName, the OS version and the region of the
    /// user's locale.
    static DeviceFacts currentDevice(const std::string& version);

    /// The parenthesised part of a locale's display name ("English (United States)" → "United States"),
    /// empty without one.
    static std::string countryFromDisplayName(const std::string& displayName);

    /// "major.minor.patch" from a version text ("12" → "12.0.0", "22.04" → "22.4.0"); missing or
    /// non-numeric parts are 0.
    static std::string threePartVersion(const QString& version);

    /// "mailto:RECIPIENT?subject=…&body=…" with subject and body percent-encoded (line breaks as %0D%0A), so
    /// nothing in the text can add a recipient or a header. Errors: InvalidArgument when `recipient` is
    /// not a single plain address (local part, "@", domain; no "?", "&", "%", "#", "/", ",", blanks).
    static Result<QUrl> mailtoUrl(const std::string& recipient, const std::string& subject,
                                  const std::string& body);
};

} // namespace qm
