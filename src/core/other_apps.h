#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace qm {

/// One entry of the other-apps list.
struct OtherApp {
    QString name;    ///< "app_name", empty when missing or not a string
    QString subname; ///< "app_subname", likewise
    QString iconUrl; ///< "app_icon_url", likewise
    QString url;     ///< "app_url", likewise

    bool operator==(const OtherApp&) const = default;
};

/// Reads the list from the remote configuration value "other_apps_1": a JSON object whose "otherapps" member
/// is an array of objects, in display order. Nothing when the text is not JSON, not an object, has no
/// "otherapps" array, or the array holds anything but objects.
std::optional<std::vector<OtherApp>> parseOtherApps(const QString& json);

} // namespace qm
