#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <vector>

namespace qm::test {

/// A real HTTP/1.1 server on 127.0.0.1 (a free port), serving canned answers by path, in the test's own
/// event loop. Each connection gets one answer and is closed. A path without an answer gets 404.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        /// Accept the request and never answer (a stalled server).
        bool stall = false;
        /// Send the body without a Content-Length header (length known only at the end).
        bool chunkless = false;
    };

    LocalHttpServer();

    /// Serves `answer` for GET `path` (without the query).
    void serve(const QString& path, Answer answer);
    /// "http://127.0.0.1:PORT" + `path`.
    QString url(const QString& path) const;
    /// Every request target received ("/br/lookup?bundleId=…"), in order.
    const std::vector<QByteArray>& requests() const { return requests_; }

private:
    void answer(QTcpSocket* socket, const QByteArray& target);

    QTcpServer server_;
    std::map<QString, Answer> answers_;
    std::vector<QByteArray> requests_;
};

/// Runs the event loop until `done` answers true or `ms` of real time pass; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int ms = 5000);

} // namespace qm::test
