// Test fixture: a small HTTP server on 127.0.0.1 (a port of its own choosing) that records every
// request's raw bytes and answers each connection with the next scripted answer. It lives on the
// test's thread; the client under test must run on another thread (WebClient does; for HttpGet
// use RunInBackground below), while the test waits with QSignalSpy or QTRY_*.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The exact bytes of the program's GET of `path` on `host`, with a Cookie line when `cookie` is
// not empty.
QByteArray ExpectedRequest(const QByteArray& path, const QByteArray& host,
                           const QByteArray& cookie = {});

// A whole "200 OK" answer carrying `body`, with its Content-Length.
QByteArray OkResponse(const QByteArray& body);

class HttpTestServer : public QObject {
    Q_OBJECT

public:
    // What to do with one connection once its request (up to the empty line, and the body its
    // Content-Length announces) has arrived.
    struct Answer {
        QByteArray bytes;        // sent in one write; may be empty
        bool reply = true;       // false: send nothing and hold the connection open
        bool closeAfter = true;  // false: hold the connection open after sending
    };
    // Send `bytes`, then close.
    static Answer Reply(const QByteArray& bytes);
    // Send `bytes`, then hold the connection open (never close it).
    static Answer ReplyAndHold(const QByteArray& bytes);
    // Send nothing and close at once (the server "closes before a status line").
    static Answer CloseAtOnce();
    // Accept, read the request, and never answer.
    static Answer Silent();

    // Listens on 127.0.0.1 at a free port. QVERIFY(server.IsListening()) in the test.
    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    bool IsListening() const;
    quint16 Port() const;
    // "127.0.0.1:<port>", the update host to give the client.
    QString HostAndPort() const;

    // Appends the answer for the next connection. With no answer queued, a connection gets
    // "HTTP/1.1 500 No answer scripted".
    void Enqueue(const Answer& answer);

    // The raw bytes of each request received, in order of arrival.
    QList<QByteArray> Requests() const;
    int ConnectionCount() const;

signals:
    void RequestReceived(const QByteArray& request);

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);

    QTcpServer server_;
    QQueue<Answer> answers_;
    QList<QByteArray> requests_;
    int connections_ = 0;
};
