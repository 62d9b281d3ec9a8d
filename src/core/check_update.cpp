/*
 * Asks a store's lookup service for the published version of the app and compares it with the
 * installed one. A single shared checker owns the network manager. lookupStoreVersion builds the
 * lookup URL and fetches it through httpGet with a size limit and a time limit. Its callback turns
 * the body into an AppInfo through decodeLookup. checkForUpdate wraps that lookup, compares the
 * two versions with versionIsNewer, and calls the alert callback only when the store's version is
 * later. Results always arrive through callbacks on the event loop.
 */
#include "core/check_update.h"

#include "platform/app_config.h"
#include "platform/console.h"
#include "platform/http_fetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace qm {

namespace {

// Splits the trimmed text on dots and rejects the whole version if any part is empty, is not all
// digits, or overflows. "1.10" gives {1, 10}, while "1..2" and "" give nullopt.
std::optional<std::vector<unsigned long long>> versionParts(const std::string& version) {
    std::vector<unsigned long long> parts;
    const QStringList texts = QString::fromStdString(version).trimmed().split(QLatin1Char('.'));
    for (const QString& text : texts) {
        bool ok = false;
        const unsigned long long value = text.toULongLong(&ok);
        // toULongLong accepts signs and blanks; only plain decimal digits count here.
        if (!ok || text.isEmpty() ||
            !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        parts.push_back(value);
    }
    return parts;
}

} // namespace

CheckUpdate& CheckUpdate::shared() {
    // Never destroyed: its network manager must not outlive the application object at exit.
    static auto* checker = new CheckUpdate;
    return *checker;
}

CheckUpdate::CheckUpdate() : network_(std::make_unique<QNetworkAccessManager>()) {}

CheckUpdate::~CheckUpdate() = default;

bool CheckUpdate::versionIsNewer(const std::string& store, const std::string& installed) {
    const auto a = versionParts(store);
    const auto b = versionParts(installed);
    if (!a || !b)
        return false;
    // Missing trailing parts count as 0. "1.10" against "1.9" is equal at index 0 and 10 > 9 at
    // index 1, so it is newer. "2.0" against "2.0.0" matches at every index and is not.
    const std::size_t n = std::max(a->size(), b->size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned long long x = i < a->size() ? (*a)[i] : 0;
        const unsigned long long y = i < b->size() ? (*b)[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

Result<AppInfo> CheckUpdate::decodeLookup(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(ErrorCode::Corrupt,
                    "lookup answer is not JSON: " + parseError.errorString().toStdString());
    // On a non-object, object() yields an empty object, so results is undefined; the combined test
    // rejects both cases with one message.
    const QJsonValue results = document.object().value(QLatin1String("results"));
    if (!document.isObject() || !results.isArray())
        return fail(ErrorCode::Corrupt, "lookup answer has no \"results\" array");
    std::vector<AppInfo> infos;
    for (const QJsonValue& entry : results.toArray()) {
        const QJsonValue version = entry.toObject().value(QLatin1String("version"));
        const QJsonValue page = entry.toObject().value(QLatin1String("trackViewUrl"));
        // One malformed entry fails the whole answer; entries are not skipped.
        if (!entry.isObject() || !version.isString() || !page.isString())
            return fail(ErrorCode::Corrupt, "lookup result without \"version\" and \"trackViewUrl\" strings");
        infos.push_back({version.toString().toStdString(), page.toString().toStdString()});
    }
    Console::print("results: " + std::to_string(infos.size()));
    if (infos.empty())
        return fail(ErrorCode::Corrupt, "lookup answer lists no results");
    // Only the first result is returned, though every entry was validated above.
    return infos.front();
}

void CheckUpdate::lookupStoreVersion(const AppConfig& config, LookupCompletion completion) {
    if (config.bundleId.empty()) {
        // The zero-delay timer keeps the completion from running inside this call. Using network_
        // as the context ties the timer to the checker's manager.
        QTimer::singleShot(0, network_.get(), [completion] {
            completion(fail(ErrorCode::InvalidArgument, "no bundle identifier"));
        });
        return;
    }
    // The identifier is appended as it stands, the way the lookup service expects it.
    const QUrl url(QString::fromStdString(config.storeLookupAddress + "?bundleId=" + config.bundleId),
                   QUrl::StrictMode);
    // Transport, HTTP, time-out and size errors from httpGet are passed to the completion
    // unchanged.
    httpGet(*network_, url, {maxResponseBytes, timeout_}, [completion](Result<QByteArray> body) {
        if (!body)
            return completion(std::unexpected(body.error()));
        completion(decodeLookup(*body));
    });
}

void CheckUpdate::checkForUpdate(const AppConfig& config, std::function<void(const AppInfo&)> showAlert) {
    // The version is copied because the callback runs after this call returns, when config may be
    // gone.
    const std::string current = config.version;
    lookupStoreVersion(config, [current, showAlert](Result<AppInfo> info) {
        if (!info) {
            Console::print("Update check: " + info.error().describe());
            return;
        }
        if (!versionIsNewer(info->version, current)) {
            Console::print("Already on the last app version: " + info->version);
            return;
        }
        Console::print("Needs update: AppStore Version: " + info->version + " > Current version: " + current);
        // An empty showAlert still leaves the console line as the only result.
        if (showAlert)
            showAlert(*info);
    });
}

} // namespace qm
