#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>

class QNetworkAccessManager;

namespace qm {

/// Limits of one HTTP GET.
struct FetchLimits {
    std::int64_t maxBytes = 1024 * 1024;      ///< a longer body fails with TooLarge
    std::chrono::milliseconds timeout{15000}; ///< the whole transfer; then it fails with Io
};

/// GETs `url` (http or https only) with `network` and calls `completion` exactly once, from Qt's event loop
/// of the calling thread, with the body of a 2xx answer. Redirects are followed only to http(s) addresses.
/// Errors: InvalidArgument for another scheme or an invalid URL (completion on the next turn); Io for
/// transport failures, non-2xx answers and the time-out; TooLarge when the announced or received body
/// exceeds `limits.maxBytes` (the transfer is aborted at once).
void httpGet(QNetworkAccessManager& network, const QUrl& url, FetchLimits limits,
             std::function<void(Result<QByteArray>)> completion);

} // namespace qm
