/*
 * Fetches the remote configuration over HTTP into a staging object and exposes it only after
 * activate copies it into the active object. Values read through stringValue therefore change only
 * on activate, never when a fetch completes.
 */
#include "core/remote_config.h"

#include "platform/http_fetch.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace qm {

RemoteConfig::RemoteConfig() : network_(std::make_unique<QNetworkAccessManager>()) {}

RemoteConfig::~RemoteConfig() = default;

void RemoteConfig::fetch(const std::string& address, std::function<void(Result<void>)> completion) {
    // The reply lives under the manager, so the completion never runs after this object is gone.
    httpGet(*network_, QUrl(QString::fromStdString(address), QUrl::StrictMode), {maxBytes, timeout_},
            [this, completion](Result<QByteArray> body) {
                // A transport error is passed on as it is and leaves the staged values of the
                // previous fetch in place.
                if (!body)
                    return completion(std::unexpected(body.error()));
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
                // A parse error or a top-level array also leaves fetched_ untouched.
                if (!document.isObject())
                    return completion(fail(ErrorCode::Corrupt, "remote configuration is not a JSON object"));
                // The staged object is replaced whole, not merged, so members missing from the new
                // answer disappear at the next activate.
                fetched_ = document.object();
                completion({});
            });
}

void RemoteConfig::activate() {
    active_ = fetched_;
}

QString RemoteConfig::stringValue(const QString& key) const {
    return active_.value(key).toString();
}

} // namespace qm
