// One GET through libcurl against our own HTTP test server on 127.0.0.1.
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "httpcookies.h"
#include "httpget.h"
#include "httptestserver.h"

using namespace std::chrono_literals;

namespace {

struct GetResult {
    bool ok = false;
    QByteArray body;
    QString error;
};

// HttpGet on a worker thread while this thread's event loop serves the test server.
GetResult GetInBackground(const QString& host, const QString& path, HttpCookies& cookies,
                          const HttpGetOptions& options = {}) {
    QFuture<GetResult> future = QtConcurrent::run([&host, &path, &cookies, options] {
        GetResult result;
        try {
            result.body = HttpGet(host, path, cookies, options);
            result.ok = true;
        } catch (const HttpError& error) {
            result.error = error.Message();
        }
        return result;
    });
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000)) {
        qFatal("HttpGet did not end within 60 s");
    }
    return future.result();
}

HttpGetOptions ShortTimeouts() {
    HttpGetOptions options;
    options.timeouts.connect = 2000ms;
    options.timeouts.total = 5000ms;
    return options;
}

QString Socket(int code, const char* reason) {
    return QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(QString::fromLatin1(reason));
}

// Whether every name server this machine asks is on loopback, so that a look-up of a name under
// ".invalid" never leaves the machine.
bool ResolverIsLocal() {
    QFile file(QStringLiteral("/etc/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool any = false;
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver") {
            any = true;
            if (!QHostAddress(QString::fromLatin1(words[1])).isLoopback()) {
                return false;
            }
        }
    }
    return any;
}

}  // namespace

class TestHttpGet : public QObject {
    Q_OBJECT

private slots:
    void requestBytes_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("list") << "/list.txt";
        QTest::newRow("version") << "/update.php";
    }

    void requestBytes() {
        QFETCH(QString, path);
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        HttpCookies cookies;
        const GetResult result = GetInBackground(server.HostAndPort(), path, cookies);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.body, QByteArray("ok"));
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(server.Requests().first(),
                 ExpectedRequest(path.toLatin1(), server.HostAndPort().toLatin1()));
    }

    // Each GET opens a connection of its own, even when the server would keep the last one open.
    void freshConnectionPerGet() {
        HttpTestServer server;
        const QByteArray keepAlive =
            "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: keep-alive\r\n\r\n1";
        server.Enqueue(HttpTestServer::ReplyAndHold(keepAlive));
        server.Enqueue(HttpTestServer::ReplyAndHold(keepAlive));
        HttpCookies cookies;
        QVERIFY(GetInBackground(server.HostAndPort(), "/update.php", cookies).ok);
        QVERIFY(GetInBackground(server.HostAndPort(), "/list.txt", cookies).ok);
        QCOMPARE(server.ConnectionCount(), 2);
        QCOMPARE(server.Requests().size(), 2);
    }

    void cookiesTravelWithLaterRequests() {
        HttpTestServer server;
        server.Enqueue(
            HttpTestServer::Reply("HTTP/1.1 200 OK\r\n"
                                  "Set-Cookie: session=abc123; Path=/\r\n"
                                  "Set-Cookie: theme=dark\r\n"
                                  "Set-Cookie: elsewhere=1; Path=/forum\r\n"
                                  "Set-Cookie: stranger=1; Domain=other.example\r\n"
                                  "Set-Cookie: gone=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                                  "Content-Length: 3\r\n\r\n104"));
        server.Enqueue(HttpTestServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nh"));
        server.Enqueue(HttpTestServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nh"));
        HttpCookies cookies;
        const QByteArray host = server.HostAndPort().toLatin1();
        QVERIFY(GetInBackground(server.HostAndPort(), "/update.php", cookies).ok);
        QVERIFY(GetInBackground(server.HostAndPort(), "/list.txt", cookies).ok);
        QVERIFY(GetInBackground(server.HostAndPort(), "/list.txt", cookies).ok);
        const QList<QByteArray> requests = server.Requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0], ExpectedRequest("/update.php", host));  // nothing set yet
        QCOMPARE(requests[1], ExpectedRequest("/list.txt", host, "session=abc123; theme=dark"));
        QCOMPARE(requests[2], ExpectedRequest("/list.txt", host, "session=abc123; theme=dark"));
    }

    // Cookies set by an error answer count all the same, and a later answer can remove them.
    void cookiesOfErrorAnswersAndRemoval() {
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(
            "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1\r\nContent-Length: 0\r\n\r\n"));
        server.Enqueue(
            HttpTestServer::Reply("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Max-Age=0\r\nSet-Cookie: "
                                  "b=2\r\nContent-Length: 0\r\n\r\n"));
        server.Enqueue(HttpTestServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
        HttpCookies cookies;
        const QByteArray host = server.HostAndPort().toLatin1();
        QCOMPARE(GetInBackground(server.HostAndPort(), "/update.php", cookies).error,
                 QStringLiteral("HTTP/1.1 404 Not Found"));
        QVERIFY(GetInBackground(server.HostAndPort(), "/list.txt", cookies).ok);
        QVERIFY(GetInBackground(server.HostAndPort(), "/list.txt", cookies).ok);
        QCOMPARE(server.Requests().value(1), ExpectedRequest("/list.txt", host, "a=1"));
        QCOMPARE(server.Requests().value(2), ExpectedRequest("/list.txt", host, "b=2"));
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        const auto fail = [](const char* name, const QByteArray& answer, const char* statusLine) {
            QTest::newRow(name) << answer << false << QByteArray()
                                << QString::fromLatin1(statusLine);
        };
        const auto pass = [](const char* name, const QByteArray& answer, const QByteArray& body) {
            QTest::newRow(name) << answer << true << body << QString();
        };

        fail("301",
             "HTTP/1.1 301 Moved Permanently\r\nLocation: "
             "http://127.0.0.1:1/list.txt\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 301 Moved Permanently");
        fail("302",
             "HTTP/1.1 302 Found\r\nLocation: /elsewhere.txt\r\nContent-Length: 5\r\n\r\nmoved",
             "HTTP/1.1 302 Found");
        fail("Location with 200",
             "HTTP/1.1 200 OK\r\nLocation: /elsewhere.txt\r\nContent-Length: 2\r\n\r\nhi",
             "HTTP/1.1 200 OK");
        fail("Location in another case",
             "HTTP/1.1 201 Created\r\nlocation: /new\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 201 Created");
        fail("304", "HTTP/1.1 304 Not Modified\r\n\r\n", "HTTP/1.1 304 Not Modified");
        fail("404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found",
             "HTTP/1.1 404 Not Found");
        fail("500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 500 Internal Server Error");
        fail("status line kept as received", "HTTP/1.0 404   not  here \r\n\r\n",
             "HTTP/1.0 404   not  here ");
        fail("LF line ends", "HTTP/1.1 403 Forbidden\nContent-Length: 0\n\n",
             "HTTP/1.1 403 Forbidden");
        fail("100 then 404",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 404 Not Found");
        fail("no status line", "SSH-2.0-OpenSSH_9.2\r\n", "SSH-2.0-OpenSSH_9.2");
        fail("no status line, no line end", "garbage", "garbage");
        fail("closed before a status line", "", "Connection Closed Gracefully.");
        fail("closed inside the status line", "HTTP/1.1 20", "Connection Closed Gracefully.");
        fail("closed inside the header", "HTTP/1.1 200 OK\r\nContent-Le",
             "Connection Closed Gracefully.");
        fail("closed after 100", "HTTP/1.1 100 Continue\r\n\r\n", "Connection Closed Gracefully.");

        pass("Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
             "hello world");
        pass("only Content-Length bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world",
             "hello");
        pass("2xx other than 200",
             "HTTP/1.1 203 Non-Authoritative Information\r\nContent-Length: 1\r\n\r\nx", "x");
        pass("204", "HTTP/1.1 204 No Content\r\n\r\n", "");
        pass("204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\nbody", "");
        pass("100 skipped",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n104", "104");
        pass("chunked",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
             "world\r\n0\r\n\r\n",
             "hello world");
        pass("chunked with trailer",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nLocation: "
             "/x\r\n\r\n",
             "abc");
        pass("close-delimited", "HTTP/1.1 200 OK\r\n\r\nhost1\r\nhost2\r\nhost3",
             "host1\r\nhost2\r\nhost3");
        pass("HTTP/1.0 close-delimited", "HTTP/1.0 200 OK\r\n\r\n104", "104");
        pass("early close ends the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc",
             "abc");
        pass("early close inside a chunk",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n9\r\nfg",
             "abcdefg");
        pass("not decompressed",
             "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
             "4\r\n\r\n\x1f\x8b\x08\x08",
             "\x1f\x8b\x08\x08");
        const QByteArray raw("\xc3\xa9\0\r\xff\n", 6);
        pass("bytes unchanged",
             "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
             "6\r\n\r\n" +
                 raw,
             raw);
        pass("empty body by Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "");
    }

    void answers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(answer));
        HttpCookies cookies;
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/list.txt", cookies, ShortTimeouts());
        QFETCH(QString, error);
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, ok);
        QTEST(result.body, "body");
        QCOMPARE(server.ConnectionCount(), 1);  // a redirect is never followed
    }

    // An error answer is final at its header: the client neither waits for its body nor for the
    // connection's end.
    void errorAnswerDoesNotWaitForItsBody() {
        HttpTestServer server;
        server.Enqueue(HttpTestServer::ReplyAndHold(
            "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\npart"));
        HttpCookies cookies;
        HttpGetOptions options;
        options.timeouts.total = 20000ms;
        QElapsedTimer timer;
        timer.start();
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/list.txt", cookies, options);
        QCOMPARE(result.error, QStringLiteral("HTTP/1.1 404 Not Found"));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

    void connectionRefused() {
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }  // closed again: nothing listens on that port now
        HttpCookies cookies;
        const GetResult result = GetInBackground(QStringLiteral("127.0.0.1:%1").arg(port),
                                                 "/list.txt", cookies, ShortTimeouts());
        QVERIFY(!result.ok);
        QCOMPARE(result.error, Socket(10061, "Connection refused."));
    }

    void silentServerTimesOut() {
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Silent());
        HttpCookies cookies;
        HttpGetOptions options;
        options.timeouts.total = 700ms;
        QElapsedTimer timer;
        timer.start();
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/update.php", cookies, options);
        QCOMPARE(result.error, Socket(10060, "Connection timed out."));
        QVERIFY2(timer.elapsed() >= 600 && timer.elapsed() < 10000,
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(server.Requests().size(), 1);
    }

    // A body that stops coming while the connection stays open ends in the time-out as well.
    void stalledBodyTimesOut() {
        HttpTestServer server;
        server.Enqueue(
            HttpTestServer::ReplyAndHold("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
        HttpCookies cookies;
        HttpGetOptions options;
        options.timeouts.total = 700ms;
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/list.txt", cookies, options);
        QCOMPARE(result.error, Socket(10060, "Connection timed out."));
    }

    void cancelStopsSoon() {
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Silent());
        QSignalSpy arrived(&server, &HttpTestServer::RequestReceived);
        HttpCookies cookies;
        std::atomic<bool> cancel{false};
        HttpGetOptions options;
        options.cancel = &cancel;
        const QString host = server.HostAndPort();
        QFuture<QString> future = QtConcurrent::run([&] {
            try {
                HttpGet(host, QStringLiteral("/list.txt"), cookies, options);
                return QString();
            } catch (const HttpError& error) {
                return error.Message();
            }
        });
        QVERIFY(arrived.wait(10000));
        QElapsedTimer timer;
        timer.start();
        cancel = true;
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(future.result(), Socket(10004, "Interrupted system call."));
    }

    void bodyTooLarge() {
        HttpTestServer server;
        server.Enqueue(
            HttpTestServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n01234567890"));
        HttpCookies cookies;
        HttpGetOptions options = ShortTimeouts();
        options.maxBodyBytes = 10;
        QCOMPARE(GetInBackground(server.HostAndPort(), "/list.txt", cookies, options).error,
                 Socket(10055, "No buffer space available."));
    }

    // A host text that no name or address can be: no look-up is made.
    void impossibleHost_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << "";
        QTest::newRow("space") << "bad host";
        QTest::newRow("path") << "127.0.0.1/x";
        QTest::newRow("user info") << "user@127.0.0.1";
        QTest::newRow("line break") << "127.0.0.1\r\nX-Injected: 1";
        QTest::newRow("port out of range") << "127.0.0.1:99999";
    }

    void impossibleHost() {
        QFETCH(QString, host);
        HttpCookies cookies;
        QCOMPARE(GetInBackground(host, "/list.txt", cookies, ShortTimeouts()).error,
                 Socket(11001, "Host not found."));
    }

    void hostNotFound() {
        if (!ResolverIsLocal()) {
            QSKIP(
                "This machine's name server is not on loopback: a look-up of a .invalid name would "
                "leave the machine, and tests touch loopback only.");
        }
        HttpCookies cookies;
        QCOMPARE(
            GetInBackground("quellin-test.invalid", "/list.txt", cookies, ShortTimeouts()).error,
            Socket(11001, "Host not found."));
    }
};

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
