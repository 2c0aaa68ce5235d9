/*
 * Accepts connections on loopback, gathers each one's bytes until a whole request is in, then
 * plays the next scripted answer. Answers leave the queue in the order in which requests complete,
 * not in which connections open. The bytes so far and the "answered" mark are kept as dynamic
 * properties on the socket, so no table of connections is needed. Signals drive it all, so the
 * owning thread must run its event loop.
 */
#include "tests/support/httptestserver.h"

#include <QHostAddress>
#include <QTcpSocket>

QByteArray OkResponse(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

QByteArray ExpectedRequest(const QByteArray& path, const QByteArray& host,
                           const QByteArray& cookie) {
    QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                         "\r\n"
                         "Accept: text/html, */*\r\n"
                         "Accept-Encoding: identity\r\n"
                         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookie.isEmpty()) {
        request += "Cookie: " + cookie + "\r\n";
    }
    return request + "\r\n";
}

namespace {

// The Content-Length of a request's head (a POST's body); 0 when it has none.
qsizetype BodyLengthOf(const QByteArray& head) {
    // Splitting at LF leaves a CR on each line, which trimmed() removes before the number is read.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 &&
            line.first(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed().toLongLong();
        }
    }
    return 0;
}

}  // namespace

HttpTestServer::Answer HttpTestServer::Reply(const QByteArray& bytes) {
    return {bytes, true, true};
}

HttpTestServer::Answer HttpTestServer::ReplyAndHold(const QByteArray& bytes) {
    return {bytes, true, false};
}

HttpTestServer::Answer HttpTestServer::CloseAtOnce() {
    // `reply` stays true although there is nothing to send: OnReadyRead then skips the write but
    // still reaches the close.
    return {QByteArray(), true, true};
}

HttpTestServer::Answer HttpTestServer::Silent() {
    return {QByteArray(), false, false};
}

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::OnNewConnection);
    server_.listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer() {
    server_.close();
}

bool HttpTestServer::IsListening() const {
    return server_.isListening();
}

quint16 HttpTestServer::Port() const {
    return server_.serverPort();
}

QString HttpTestServer::HostAndPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(Port());
}

void HttpTestServer::Enqueue(const Answer& answer) {
    answers_.enqueue(answer);
}

QList<QByteArray> HttpTestServer::Requests() const {
    return requests_;
}

int HttpTestServer::ConnectionCount() const {
    return connections_;
}

void HttpTestServer::OnNewConnection() {
    // One signal can stand for several waiting connections, so take them until none is left.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        socket->setProperty("request", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected would not be signalled again, so look
        // once by hand; an empty read just waits on.
        OnReadyRead(socket);
    }
}

void HttpTestServer::OnReadyRead(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();  // anything after the request is not part of it
        return;
    }
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;  // the request is not complete yet
    }
    // With the empty line at 100, 110 bytes in all and a Content-Length of 10, only 6 body bytes
    // are here, so wait for 4 more.
    if (request.size() - (headEnd + 4) < BodyLengthOf(request.first(headEnd + 2))) {
        return;  // nor is its body
    }
    socket->setProperty("answered", true);
    requests_.append(request);
    // Taken before the signal below, so an answer queued by a slot serves a later request.
    const Answer answer =
        answers_.isEmpty() ? Reply("HTTP/1.1 500 No answer scripted\r\nContent-Length: 0\r\n\r\n")
                           : answers_.dequeue();
    emit RequestReceived(request);
    if (!answer.reply) {
        return;
    }
    if (!answer.bytes.isEmpty()) {
        socket->write(answer.bytes);
    }
    if (answer.closeAfter) {
        socket->disconnectFromHost();  // sends what is buffered, then closes
    }
}
