/*
 * Performs a bounded HTTP GET with Qt's network manager and reports the outcome through one
 * completion call. A shared State holds the body and the first error across three reply signals.
 * metaDataChanged and readyRead enforce the byte limit against the announced length and the bytes
 * received, and finished turns the reply into a body or an error and schedules the reply's
 * deletion.
 */
#include "platform/http_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <optional>

namespace qm {

namespace {

bool isWebUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

void httpGet(QNetworkAccessManager& network, const QUrl& url, FetchLimits limits,
             std::function<void(Result<QByteArray>)> completion) {
    if (!isWebUrl(url)) {
        // A zero-delay timer keeps completion asynchronous even for a rejected address; because
        // the timer is bound to network, it does not fire if network is destroyed first.
        QTimer::singleShot(0, &network, [completion, text = url.toString().toStdString()] {
            completion(fail(ErrorCode::InvalidArgument, "not a web address: " + text));
        });
        return;
    }
    QNetworkRequest request(url);
    // http may lead to http or https, https only to https: never to another scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A time-out aborts the reply, which reaches finished as OperationCanceledError and is
    // reported as no answer in time.
    request.setTransferTimeout(static_cast<int>(limits.timeout.count()));
    QNetworkReply* reply = network.get(request);
    struct State {
        QByteArray body;
        std::optional<Error> error;
    };
    auto state = std::make_shared<State>();
    // Only the first excess is recorded before the reply is aborted. A size equal to maxBytes
    // still passes, so with the default 1,048,576 a body of exactly that size succeeds and one
    // byte more fails.
    auto tooLarge = [state, reply, limits](std::int64_t size) {
        if (size <= limits.maxBytes || state->error)
            return;
        state->error =
            Error{ErrorCode::TooLarge, "answer larger than " + std::to_string(limits.maxBytes) + " bytes",
                  reply->url().toString().toStdString()};
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, tooLarge] {
        if (state->error)
            return;
        state->body += reply->readAll();
        tooLarge(state->body.size());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, completion] {
        reply->deleteLater();
        // An error recorded by tooLarge takes precedence over the cancellation that its abort
        // causes.
        if (state->error)
            return completion(std::unexpected(*state->error));
        const std::string address = reply->url().toString().toStdString();
        if (reply->error() == QNetworkReply::OperationCanceledError)
            return completion(fail(ErrorCode::Io, "no answer in time", address));
        if (reply->error() != QNetworkReply::NoError)
            return completion(fail(ErrorCode::Io, reply->errorString().toStdString(), address));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299)
            return completion(fail(ErrorCode::Io, "HTTP status " + std::to_string(status), address));
        // Bytes that readyRead has not yet taken are collected before the body is handed over.
        state->body += reply->readAll();
        completion(std::move(state->body));
    });
}

} // namespace qm
