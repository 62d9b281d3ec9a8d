#pragma once

#include "platform/error.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;

namespace qm {

/// The remote configuration client: the configuration is one JSON object served at an http(s) address,
/// whose members are the values ("other_apps_1": a JSON text). Every fetch asks the server again (minimum
/// fetch interval 0); fetched values take effect on `activate`. Main thread.
class RemoteConfig {
public:
    static constexpr std::int64_t maxBytes = 512 * 1024;

    RemoteConfig();
    ~RemoteConfig();
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    /// Fetches `address` and calls `completion` once from the event loop. Errors: those of httpGet, and
    /// Corrupt when the answer is not a JSON object.
    void fetch(const std::string& address, std::function<void(Result<void>)> completion);
    /// Makes the last fetched values the active ones.
    void activate();
    /// The active value of `key` when it is a string; empty otherwise.
    QString stringValue(const QString& key) const;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    std::chrono::milliseconds timeout_{15000};
    QJsonObject fetched_;
    QJsonObject active_;
};

} // namespace qm
