#pragma once

#include "platform/error.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;

namespace qm {

struct AppConfig;

/// One application as the store's lookup service reports it.
struct AppInfo {
    std::string version;      ///< the published version ("2.1.0")
    std::string trackViewUrl; ///< the store page the service reports
};

/// Asks the store's lookup service whether a newer version is published. The request is a GET of the
/// configured lookup address with "?bundleId=" and the bundle identifier appended as they stand; the answer
/// is a JSON object whose "results" array's first element gives "version" and "trackViewUrl" (both strings).
/// Main thread only: the request runs on Qt's event loop and the completion is called from it.
class CheckUpdate {
public:
    /// The largest answer read; a longer one fails with TooLarge (a lookup answer is a few kilobytes).
    static constexpr std::int64_t maxResponseBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{15000};

    using LookupCompletion = std::function<void(Result<AppInfo>)>;

    /// The program's checker, made on first use (main thread).
    static CheckUpdate& shared();

    CheckUpdate();
    ~CheckUpdate();
    CheckUpdate(const CheckUpdate&) = delete;
    CheckUpdate& operator=(const CheckUpdate&) = delete;

    /// Time allowed for the whole answer; after it the request is aborted and fails with Io.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    /// Sends the lookup for `config`'s bundle identifier to its lookup address and calls `completion` once.
    /// Errors: InvalidArgument when the bundle identifier is empty or the address is not a valid http(s)
    /// URL (completion on the next turn of the event loop); Io for transport failures, HTTP errors and the
    /// time-out; TooLarge past maxResponseBytes; Corrupt when the answer is no lookup result or its
    /// "results" array is empty.
    void lookupStoreVersion(const AppConfig& config, LookupCompletion completion);

    /// Runs the lookup and, when the store's version is newer than `config.version` (versionIsNewer),
    /// calls `showAlert` with the store's answer. Equal or older versions print "Already on the last app
    /// version: " and the store version; failures end the check silently (one console line).
    void checkForUpdate(const AppConfig& config, std::function<void(const AppInfo&)> showAlert);

    /// Decodes a lookup answer. Errors: Corrupt when it is not a JSON object with a "results" array of
    /// objects each holding string "version" and "trackViewUrl", or when the array is empty.
    static Result<AppInfo> decodeLookup(const QByteArray& body);

    /// Whether `store` is a later version than `installed`, comparing the dot-separated parts as numbers,
    /// missing parts as 0 ("2.0.0" equals "2.0", "1.10" is after "1.9"). A version that is not
    /// dot-separated decimal numbers is never newer.
    static bool versionIsNewer(const std::string& store, const std::string& installed);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    std::chrono::milliseconds timeout_ = defaultTimeout;
};

} // namespace qm
