/*
 * Turns the remote other-apps JSON text into display entries by walking the top object's
 * "otherapps" array in order and building one OtherApp from four string members of each object.
 */
#include "core/other_apps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

std::optional<std::vector<OtherApp>> parseOtherApps(const QString& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("otherapps"));
    if (!list.isArray())
        return std::nullopt;
    std::vector<OtherApp> apps;
    for (const QJsonValue& entry : list.toArray()) {
        // A single non-object entry rejects the whole list instead of being skipped, so callers
        // never see a partial list.
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const auto text = [&](const char* key) { return object.value(QLatin1String(key)).toString(); };
        apps.push_back({text("app_name"), text("app_subname"), text("app_icon_url"), text("app_url")});
    }
    return apps;
}

} // namespace qm
