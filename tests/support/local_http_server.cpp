/*
 * Serves canned HTTP answers from the test's own event loop. The constructor listens on a free
 * loopback port. Each accepted socket collects bytes into a buffer shared with its readyRead
 * handler until the blank line that ends the request head arrives. answer() then records the
 * request target, looks up its path among the answers registered with serve(), writes one response
 * and closes. Answers must be registered before the request arrives, and url() only reads back the
 * port chosen at listen time.
 */
#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace qm::test {

LocalHttpServer::LocalHttpServer() {
    // Port 0 lets the system pick a free port, which url() reads back through serverPort().
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Parenting the socket to the server object ties the socket's lifetime to it.
            socket->setParent(this);
            // The buffer is shared with the handler so that each socket keeps its own partial head
            // across readyRead calls, since a head can arrive in pieces.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // "GET /a?b=1 HTTP/1.1" splits on spaces into three parts, and the second is the
                // target; a line with no space falls back to "/".
                const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                answer(socket, requestLine.size() > 1 ? requestLine[1] : QByteArray("/"));
            });
        }
    });
}

void LocalHttpServer::serve(const QString& path, Answer answer) {
    answers_[path] = std::move(answer);
}

QString LocalHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LocalHttpServer::answer(QTcpSocket* socket, const QByteArray& target) {
    requests_.push_back(target);
    // QUrl drops the query, so "/br/lookup?bundleId=x" is looked up as "/br/lookup", while
    // requests_ keeps the whole target.
    const QString path = QUrl(QString::fromUtf8(target)).path();
    const auto found = answers_.find(path);
    const Answer answer = found != answers_.end() ? found->second : Answer{404, "not found", "text/plain"};
    // A stalled answer leaves the socket open with nothing written.
    if (answer.stall)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) +
                      " X\r\nContent-Type: " + answer.contentType + "\r\nConnection: close\r\n";
    // Without Content-Length, the client learns where the body ends only from the connection
    // closing.
    if (!answer.chunkless)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    socket->write(head + "\r\n" + answer.body);
    socket->disconnectFromHost();
}

// Events are processed in slices of at most 10 ms so the clock is checked often. The last call to
// done() means a condition met during the final slice still counts.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace qm::test
