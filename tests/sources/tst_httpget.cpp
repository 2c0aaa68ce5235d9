// One GET through libcurl against our own HTTP test server on 127.0.0.1.
#include <dlfcn.h>
#include <netdb.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "core/displaytext.h"
#include "core/updatehostname.h"
#include "sources/httpanswer.h"
#include "sources/httpcookies.h"
#include "sources/httpget.h"
#include "tests/support/httptestserver.h"

using namespace std::chrono_literals;

namespace {

// Checks HttpGet from the bytes it sends to the body or error text it gives back, with scripted
// answers from a local test server. HttpGet blocks while the server needs this thread's event
// loop, so the GET runs on a worker thread and its outcome comes back as a plain value. Most tests
// queue their answers first, run the GET, then compare the result and what the server recorded.
// Cookies pass between GETs through the HttpCookies object that the caller hands in. Name look-ups
// end in a replacement getaddrinfo, whose counter is the one state shared between tests.
struct GetResult {
    // Turns true only after HttpGet has returned. After an HttpError the body stays empty and the
    // error holds the message.
    bool ok = false;
    QByteArray body;
    QString error;
};

// HttpGet on a worker thread while this thread's event loop serves the test server.
GetResult GetInBackground(const QString& host, const QString& path, HttpCookies& cookies,
                          const HttpGetOptions& options = {}) {
    // Host, path and cookies are captured by reference, which holds because this function does not
    // return before the worker has finished. The options are copied.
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
    // Calling result() straight away would block this thread, and with it the server that the
    // worker is waiting for. qWaitFor keeps the event loop running meanwhile.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000)) {
        // Ends the program instead of returning, since a worker still running would go on using
        // references to the caller's variables.
        qFatal("HttpGet did not end within 60 s");
    }
    return future.result();
}

// Both limits lie far below the 60 s that GetInBackground waits, so a GET that hangs ends as an
// HttpError the test can compare.
HttpGetOptions ShortTimeouts() {
    HttpGetOptions options;
    options.timeouts.connect = 2000ms;
    options.timeouts.total = 5000ms;
    return options;
}

// Builds the expected text of a connection error: Socket(10061, "Connection refused.") gives
// "Socket Error # 10061", a CR LF and then the reason.
QString Socket(int code, const char* reason) {
    return QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(QString::fromLatin1(reason));
}

// Atomic because the look-ups are made off the main thread, while the test reads the count on the
// main thread.
std::atomic<int> lookups{0};

// Whether the getaddrinfo below is the one that libcurl's resolver calls.
bool LookupsAreCounted() {
    // RTLD_DEFAULT gives the first getaddrinfo in the global search order, the one a shared
    // libcurl binds to. If that were another function, the counter would stay at 0 and the rows
    // expecting no look-up would pass without proving anything.
    return dlsym(RTLD_DEFAULT, "getaddrinfo") == reinterpret_cast<void*>(&getaddrinfo);
}

}  // namespace

// Every name look-up of this test program ends here instead of at the system's resolver: it is
// counted and answered "no such name", so that no test ever sends a name to a name server.
// (An address such as 127.0.0.1 is never looked up.)
extern "C" int getaddrinfo(const char*, const char*, const struct addrinfo*,
                           struct addrinfo** result) {
    ++lookups;
    // Leaves the caller with no address list, so there is nothing to read or free after the
    // failure.
    if (result != nullptr) {
        *result = nullptr;
    }
    return EAI_NONAME;
}

// Qt Test runs each private slot as a test, and one with a matching _data slot once per table row.
// Each test makes its own cookies, and its own server where it needs one, so no cookie or queued
// answer carries over.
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
        // Compares the whole request byte for byte, so an added, missing or reordered header line
        // fails here.
        QCOMPARE(server.Requests().first(),
                 ExpectedRequest(path.toLatin1(), server.HostAndPort().toLatin1()));
    }

    // Each GET opens a connection of its own, even when the server would keep the last one open.
    void freshConnectionPerGet() {
        HttpTestServer server;
        const QByteArray keepAlive =
            "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: keep-alive\r\n\r\n1";
        // The server keeps the connection open after its answer, so a client that reuses
        // connections could send the second GET over it. Two connections for two requests show
        // that this does not happen.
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
        // Two of these five cookies may come back to /list.txt. The others fall out by path
        // (/forum), by a foreign domain and by an expiry date in the past. "theme" names no path,
        // so it gets the default one of /update.php, which is "/" and covers /list.txt too.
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
        // The second answer set no cookies, so this third request shows that sending them does not
        // use them up.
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
        // The GET ends in an error, yet a=1 must already be stored in the cookies object by then.
        server.Enqueue(HttpTestServer::Reply(
            "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1\r\nContent-Length: 0\r\n\r\n"));
        // Max-Age=0 removes "a" while "b" is added. The request that gets this answer still
        // carries a=1, so the change shows only in the third request.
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
        // value() gives an empty array when a request is missing, so the comparison fails with a
        // message instead of reading past the list.
        QCOMPARE(server.Requests().value(1), ExpectedRequest("/list.txt", host, "a=1"));
        QCOMPARE(server.Requests().value(2), ExpectedRequest("/list.txt", host, "b=2"));
    }

    // The rows for answers(), further down. An error is expected to be the server's own line or
    // the text for a closed connection, with an empty body.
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

        // If the redirect were followed, the error would come from the second address instead of
        // being this status line.
        fail("301",
             "HTTP/1.1 301 Moved Permanently\r\nLocation: "
             "http://127.0.0.1:1/list.txt\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 301 Moved Permanently");
        fail("302",
             "HTTP/1.1 302 Found\r\nLocation: /elsewhere.txt\r\nContent-Length: 5\r\n\r\nmoved",
             "HTTP/1.1 302 Found");
        fail("304", "HTTP/1.1 304 Not Modified\r\n\r\n", "HTTP/1.1 304 Not Modified");
        fail("404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found",
             "HTTP/1.1 404 Not Found");
        fail("500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 500 Internal Server Error");
        // Just the line end is taken off; the runs of blanks and the one at the end stay.
        fail("status line kept as received", "HTTP/1.0 404   not  here \r\n\r\n",
             "HTTP/1.0 404   not  here ");
        fail("LF line ends", "HTTP/1.1 403 Forbidden\nContent-Length: 0\n\n",
             "HTTP/1.1 403 Forbidden");
        // A 100 answer is interim, so the header after it decides the result.
        fail("100 then 404",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
             "HTTP/1.1 404 Not Found");
        // Whatever the server says in place of a status line becomes the error text, so the user
        // sees what kind of server answered.
        fail("no status line", "SSH-2.0-OpenSSH_9.2\r\n", "SSH-2.0-OpenSSH_9.2");
        fail("no status line, no line end", "garbage", "garbage");
        fail("closed before a status line", "", "Connection Closed Gracefully.");
        // These bytes begin like a status line but stop short, so they are reported as a closed
        // connection and not shown as a foreign first line.
        fail("closed inside the status line", "HTTP/1.1 20", "Connection Closed Gracefully.");
        fail("closed inside the header", "HTTP/1.1 200 OK\r\nContent-Le",
             "Connection Closed Gracefully.");
        fail("closed after 100", "HTTP/1.1 100 Continue\r\n\r\n", "Connection Closed Gracefully.");

        pass("Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
             "hello world");
        // The body ends after the 5 announced bytes; " world" is left out.
        pass("only Content-Length bytes", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world",
             "hello");
        pass("2xx other than 200",
             "HTTP/1.1 203 Non-Authoritative Information\r\nContent-Length: 1\r\n\r\nx", "x");
        pass("204", "HTTP/1.1 204 No Content\r\n\r\n", "");
        // A 204 has no body by definition, so the announced length and the four bytes after the
        // header are both ignored.
        pass("204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\nbody", "");
        pass("100 skipped",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n104", "104");
        // The chunks of 5 and 6 bytes are joined to the 11 bytes of "hello world", without their
        // size lines.
        pass("chunked",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n "
             "world\r\n0\r\n\r\n",
             "hello world");
        // A Location in the trailer, after the last chunk, is neither part of the body nor a
        // redirect.
        pass("chunked with trailer",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nLocation: "
             "/x\r\n\r\n",
             "abc");
        // With neither a length nor chunks, the closing of the connection marks the end of the
        // body, so here it is a success.
        pass("close-delimited", "HTTP/1.1 200 OK\r\n\r\nhost1\r\nhost2\r\nhost3",
             "host1\r\nhost2\r\nhost3");
        pass("HTTP/1.0 close-delimited", "HTTP/1.0 200 OK\r\n\r\n104", "104");
        // The status decides, not the header: a Location with a 2xx status changes nothing.
        pass("Location with 200",
             "HTTP/1.1 200 OK\r\nLocation: /elsewhere.txt\r\nContent-Length: 2\r\n\r\nhi", "hi");
        pass("Location with 201 in another case",
             "HTTP/1.1 201 Created\r\nlocation: /new\r\nContent-Length: 0\r\n\r\n", "");
        // "Identity" in any letter case, like an empty value, means that the body is not encoded.
        pass("identity coding", "HTTP/1.1 200 OK\r\nContent-Encoding: Identity\r\n\r\n104", "104");
        pass("empty coding", "HTTP/1.1 200 OK\r\nContent-Encoding:\r\n\r\n104", "104");
        // The length is given because the data holds a zero byte, at which the constructor would
        // otherwise stop.
        const QByteArray raw("\xc3\xa9\0\r\xff\n", 6);
        pass("bytes unchanged",
             "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
             "6\r\n\r\n" +
                 raw,
             raw);
        pass("empty body by Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "");
    }

    // Answers that stop short, or that come in a form we did not ask for, are errors.
    void refusedAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        const QString closed = QString::fromLatin1(kConnectionClosedGracefullyText);
        // The coding is quoted as the server wrote it, with its letter case and the whole list.
        const auto encoded = [](const QString& coding) {
            return QStringLiteral(
                       "The server sent the answer encoded as \"%1\", which Quellin did not ask "
                       "for.")
                .arg(coding);
        };

        // Only 11 of the 1000 bytes arrive. The last line may be cut in the middle, so the part
        // received must not pass as a list.
        QTest::newRow("closed before Content-Length bytes")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n1\r\n2\r\n3\r\n45")
            << closed;
        // The second chunk announces 9 bytes and brings 2.
        QTest::newRow("closed inside a chunk")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n9\r\nfg")
            << closed;
        // The data is whole as far as it goes, but without the chunk of size 0 nothing tells that
        // it was the last.
        QTest::newRow("closed before the last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n")
            << closed;
        QTest::newRow("gzip") << QByteArray(
                                     "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
                                     "4\r\n\r\n\x1f\x8b\x08\x08")
                              << encoded(QStringLiteral("gzip"));
        // One coding other than identity is enough to refuse the whole list.
        QTest::newRow("coding list with identity")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: identity, BR\r\n\r\nxx")
            << encoded(QStringLiteral("identity, BR"));
        QTest::newRow("chunked and deflate")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: "
                   "deflate\r\n\r\n1\r\nx\r\n0\r\n\r\n")
            << encoded(QStringLiteral("deflate"));
        // The name is 1003 characters long. ShortenText is applied to the name alone, so the
        // sentence around it stays complete.
        const QByteArray longCoding = QByteArray("<b>") + QByteArray(1000, 'z');
        QTest::newRow("long coding name shortened")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: " + longCoding + "\r\n\r\nxx")
            << encoded(ShortenText(QString::fromLatin1(longCoding)));
        // The status is judged before the coding, so the user reads about the 404 and not about
        // gzip.
        QTest::newRow("error status wins over the coding")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Encoding: gzip\r\n\r\n")
            << QStringLiteral("HTTP/1.1 404 Not Found");
    }

    void refusedAnswers() {
        QFETCH(QByteArray, answer);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(answer));
        HttpCookies cookies;
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/list.txt", cookies, ShortTimeouts());
        QVERIFY(!result.ok);
        // QTEST compares with the "error" column of the current row.
        QTEST(result.error, "error");
    }

    // A status line or first line from the server is cut to what a message box shows.
    void longFirstLines_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("line");  // as received, uncut

        const QByteArray reason(5000, 'x');
        QTest::newRow("long 404") << QByteArray("HTTP/1.1 404 " + reason + "\r\n\r\n")
                                  << QByteArray("HTTP/1.1 404 " + reason);
        QTest::newRow("long 302") << QByteArray("HTTP/1.1 302 " + reason +
                                                "\r\nLocation: /x\r\n\r\n")
                                  << QByteArray("HTTP/1.1 302 " + reason);
        // 40008 bytes, used below both with and without a line end, since a line ended by the
        // closing connection must be cut in the same way.
        const QByteArray noStatus = "SSH-2.0-" + QByteArray(40000, 'y');
        QTest::newRow("long line that is no status line")
            << QByteArray(noStatus + "\r\n") << noStatus;
        QTest::newRow("long line that is no status line, no line end") << noStatus << noStatus;
        // "SSH-" takes 4 characters, so the line has exactly kMaxShownChars; the next row adds one
        // "t" to pass the limit by one.
        const QByteArray exact = "SSH-" + QByteArray(kMaxShownChars - 4, 's');
        QTest::newRow("no status line of exactly the shown length")
            << QByteArray(exact + "\r\nmore") << exact;
        QTest::newRow("no status line one longer than shown")
            << QByteArray(exact + "t\r\n") << QByteArray(exact + "t");
    }

    void longFirstLines() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, line);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(answer));
        HttpCookies cookies;
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/list.txt", cookies, ShortTimeouts());
        QVERIFY(!result.ok);
        // The expected text comes from ShortenText as well, so the length is also checked by
        // itself in the next step.
        QCOMPARE(result.error, ShortenText(QString::fromLatin1(line)));
        QVERIFY(result.error.size() <= kMaxShownChars);
    }

    // Where Quellin stops reading because of its own limits, the message says so.
    void ownLimits_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qsizetype>("maxBody");
        QTest::addColumn<QString>("error");  // empty: a success

        const QString header = QStringLiteral(
            "The answer's header is larger than Quellin accepts (64 KB a line, 256 KB in all).");
        // The number in this text is the maxBody of the rows that expect it, so the two must be
        // changed together.
        const QString body10 =
            QStringLiteral("The answer's body is larger than Quellin accepts (10 bytes).");
        // 16 MiB is far above the bodies in these rows, so the header and cookie limits are what
        // they test.
        const qsizetype big = 16 * 1024 * 1024;

        // Each line has 10 + 90 + 2 = 102 bytes and is repeated 102801 times, just under 10 MiB.
        // No single line is too long, so the limit on the whole header must stop it.
        const QByteArray manyLines = QByteArray("X-Filler: " + QByteArray(90, 'f') + "\r\n")
                                         .repeated(10 * 1024 * 1024 / 102);
        QTest::newRow("10 MB of header lines")
            << QByteArray("HTTP/1.1 200 OK\r\n" + manyLines + "\r\nok") << big << header;
        // The 71680 bytes of the value pass 64 KB in one line, while the whole header stays below
        // 256 KB, so this is the limit per line.
        QTest::newRow("a header line over 64 KiB")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(70 * 1024, 'b') + "\r\n\r\nok")
            << big << header;
        QTest::newRow("a header line of 1 MiB")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1024 * 1024, 'b') +
                          "\r\n\r\nok")
            << big << header;
        QTest::newRow("a status line of 1 MiB")
            << QByteArray("HTTP/1.1 200 " + QByteArray(1024 * 1024, 'o') + "\r\n\r\nok") << big
            << header;
        // A line has 10 + 1014 + 2 = 1026 bytes, and 250 of them make 256500. With the status line
        // and the blank line that is 256519, below the 262144 bytes of 256 KB.
        QTest::newRow("header lines just under the limit")
            << QByteArray("HTTP/1.1 200 OK\r\n" +
                          QByteArray("X-Filler: " + QByteArray(1014, 'f') + "\r\n").repeated(250) +
                          "\r\nok")
            << big << QString();

        // The names c0, c1 and so on all differ, so no cookie replaces an earlier one and the
        // count given is the count set.
        const auto cookies = [](int count) {
            QByteArray lines;
            for (int i = 0; i < count; ++i) {
                lines += "Set-Cookie: c" + QByteArray::number(i) + "=1\r\n";
            }
            return "HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 2\r\n\r\nok";
        };
        // These lines come to about 104 KB, which is within the header limit, so the message must
        // be the one about cookies.
        QTest::newRow("thousands of cookies") << cookies(5000) << big
                                              << QStringLiteral(
                                                     "The answer sets more cookies than Quellin "
                                                     "accepts (100).");
        QTest::newRow("101 cookies") << cookies(101) << big
                                     << QStringLiteral(
                                            "The answer sets more cookies than Quellin accepts "
                                            "(100).");
        // Exactly 100 is still accepted; the row above has one more and is refused.
        QTest::newRow("100 cookies") << cookies(100) << big << QString();

        QTest::newRow("Content-Length over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n01234567890")
            << qsizetype(10) << body10;
        // One byte is sent before the connection closes, yet the error names the limit: the
        // announced length is judged without waiting for the body. The number does not fit in 32
        // bits either.
        QTest::newRow("huge Content-Length, little sent")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n0")
            << qsizetype(10) << body10;
        // Chunks of 6 and 5 bytes are each below the limit of 10, so the sum of 11 has to be
        // checked across chunks.
        QTest::newRow("chunked body over the limit")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n"
                   "5\r\n67890\r\n0\r\n\r\n")
            << qsizetype(10) << body10;
        // No length is announced here, so the limit can only be noticed while the bytes arrive: 11
        // digits against 10, and exactly 10 in the next row.
        QTest::newRow("close-delimited body over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n01234567890") << qsizetype(10) << body10;
        QTest::newRow("body at the limit")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n0123456789") << qsizetype(10) << QString();
        // A 204 has no body, so its announced 11 bytes do not count against the limit of 10.
        QTest::newRow("204 with a large Content-Length")
            << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 11\r\n\r\n") << qsizetype(10)
            << QString();
    }

    void ownLimits() {
        QFETCH(QByteArray, answer);
        QFETCH(qsizetype, maxBody);
        QFETCH(QString, error);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(answer));
        HttpCookies cookies;
        HttpGetOptions options = ShortTimeouts();
        options.maxBodyBytes = maxBody;
        const GetResult result =
            GetInBackground(server.HostAndPort(), "/list.txt", cookies, options);
        // The text is compared before the flag, so a mismatch shows the actual message.
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, error.isEmpty());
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
        // The error comes first here too, because its text says more about a failed row than the
        // flag or the body.
        QCOMPARE(result.error, error);
        QCOMPARE(result.ok, ok);
        QTEST(result.body, "body");
        QCOMPARE(server.ConnectionCount(), 1);  // a redirect is never followed
    }

    // An error answer is final at its header: the client neither waits for its body nor for the
    // connection's end.
    void errorAnswerDoesNotWaitForItsBody() {
        HttpTestServer server;
        // Sends 4 of the 1000 announced bytes and then keeps the connection open.
        server.Enqueue(HttpTestServer::ReplyAndHold(
            "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\npart"));
        HttpCookies cookies;
        HttpGetOptions options;
        // A client that waited for the body would run into this limit after 20 s, so an end within
        // 10 s shows that it stopped at the header.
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
            // Port 0 lets the system pick a free port, so no fixed number can collide with a
            // running service.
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
        // The lower bound of 600 ms leaves slack for timer accuracy below the 700 ms limit, and
        // the upper one leaves room for a slow machine.
        QVERIFY2(timer.elapsed() >= 600 && timer.elapsed() < 10000,
                 qPrintable(QString::number(timer.elapsed())));
        // The request did arrive, so the time ran out while waiting for the answer and not while
        // connecting.
        QCOMPARE(server.Requests().size(), 1);
    }

    // A body that stops coming while the connection stays open ends in the time-out as well.
    void stalledBodyTimesOut() {
        HttpTestServer server;
        // Three of ten bytes arrive. The total limit covers the body as well, so having received a
        // good header does not lift it.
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
        // Set by this thread and read by the GET on the worker. The options hold just its address,
        // so it must live until the GET has ended.
        std::atomic<bool> cancel{false};
        HttpGetOptions options;
        options.cancel = &cancel;
        const QString host = server.HostAndPort();
        // GetInBackground would return only after the GET has ended, but this test must act in the
        // middle of it, so it starts the worker itself.
        QFuture<QString> future = QtConcurrent::run([&] {
            try {
                HttpGet(host, QStringLiteral("/list.txt"), cookies, options);
                return QString();
            } catch (const HttpError& error) {
                return error.Message();
            }
        });
        // Waiting runs the event loop that the server needs. Once the request has arrived, the GET
        // is waiting for an answer, so the cancel hits a transfer in progress.
        QVERIFY(arrived.wait(10000));
        QElapsedTimer timer;
        timer.start();
        cancel = true;
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        // The default time limits are in force here, so the bound checks that the flag ends the
        // GET and the error text that it was not a time-out.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(future.result(), Socket(10004, "Interrupted system call."));
    }

    // A host text that no name or address can be: no look-up is made.
    void impossibleHost_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << "";
        QTest::newRow("space") << "bad host";
        QTest::newRow("path") << "127.0.0.1/x";
        QTest::newRow("user info") << "user@127.0.0.1";
        // Copied as it stands into a request, the text after the line break would become a header
        // line of its own.
        QTest::newRow("line break") << "127.0.0.1\r\nX-Injected: 1";
        // Ports end at 65535, so the whole host text is refused.
        QTest::newRow("port out of range") << "127.0.0.1:99999";
    }

    void impossibleHost() {
        QFETCH(QString, host);
        HttpCookies cookies;
        QCOMPARE(GetInBackground(host, "/list.txt", cookies, ShortTimeouts()).error,
                 Socket(11001, "Host not found."));
    }

    // A name under ".invalid" has no address: "not found" without any look-up. Other names are
    // looked up (by the counting getaddrinfo of this program, never by a name server).
    void reservedNamesAreNeverLookedUp_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("lookups");
        QTest::newRow("under .invalid") << "quellin-test.invalid" << 0;
        QTest::newRow("with a port") << "quellin-test.invalid:8080" << 0;
        // Names compare without regard to letter case, and a final dot just marks the name as
        // complete, so this is still under ".invalid".
        QTest::newRow("upper case, final dot") << "LISTS.QUELLIN.INVALID." << 0;
        QTest::newRow("invalid itself") << "invalid" << 0;
        // The counter-check: it shows that the counter sees libcurl's look-ups, without which the
        // zeros above would mean little.
        QTest::newRow("another name is looked up") << "quellin-test.example" << 1;
    }

    void reservedNamesAreNeverLookedUp() {
        QFETCH(QString, host);
        QVERIFY2(LookupsAreCounted(), "libcurl's look-ups would pass this program's counter by");
        // The counter is not reset between tests, so the row is judged by the difference.
        const int before = lookups.load();
        HttpCookies cookies;
        QCOMPARE(GetInBackground(host, "/list.txt", cookies, ShortTimeouts()).error,
                 Socket(11001, "Host not found."));
        // The quoted "lookups" is the table column with the expected number, not the counter.
        QTEST(lookups.load() - before, "lookups");
    }

    void hostWithoutPort_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << "lists.example.org"
                              << "lists.example.org";
        QTest::newRow("name and port") << "lists.example.org:8080"
                                       << "lists.example.org";
        QTest::newRow("address and port") << "127.0.0.1:80"
                                          << "127.0.0.1";
        // The brackets only separate the address from the port, so they go together with the port.
        QTest::newRow("bracketed IPv6 and port") << "[::1]:80"
                                                 << "::1";
        // Several colons without brackets are an address, so the last part must not be taken for a
        // port.
        QTest::newRow("bare IPv6") << "::1"
                                   << "::1";
        // A colon with nothing after it is dropped like a port.
        QTest::newRow("empty port") << "x.invalid:"
                                    << "x.invalid";
    }

    void hostWithoutPort() {
        QFETCH(QString, host);
        QTEST(HostWithoutPort(host), "name");
    }

    // The first line of an answer without a status line may arrive in pieces; a CR before the
    // line end belongs to the line end, wherever the pieces are cut.
    void firstLineInPieces_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QByteArray>("line");
        const QByteArray full(kMaxShownChars, 'a');
        // What follows the line end in the same piece is not kept.
        QTest::newRow("one piece") << QByteArrayList{"abc\r\ndef"} << true << QByteArray("abc");
        // When the first piece ends, the CR may still be text. The LF in the next piece settles
        // it, and the CR is then taken off.
        QTest::newRow("CR and LF apart")
            << QByteArrayList{"abc\r", "\n"} << true << QByteArray("abc");
        // This CR is followed by "c" and not by LF, so it stays in the line.
        QTest::newRow("CR inside the line")
            << QByteArrayList{"ab\r", "c\n"} << true << QByteArray("ab\rc");
        QTest::newRow("no line end yet")
            << QByteArrayList{"abc", "def"} << false << QByteArray("abcdef");
        // The CR makes the line one byte longer than what is shown. It must not count as overlong
        // before the LF has had its chance to arrive.
        QTest::newRow("shown length, then CR LF")
            << QByteArrayList{full + "\r", "\n"} << true << full;
        // The line counts as complete without a line end once kMaxShownChars + 2 bytes are held.
        // That is enough to tell that it is too long to show whole, and the other bytes are not
        // stored.
        QTest::newRow("long line kept short") << QByteArrayList{QByteArray(100000, 'b')} << true
                                              << QByteArray(kMaxShownChars + 2, 'b');
    }

    void firstLineInPieces() {
        QFETCH(QByteArrayList, pieces);
        QByteArray line;
        bool complete = false;
        for (const QByteArray& piece : pieces) {
            // No piece may follow once the line is complete. The line itself carries the state
            // from one call to the next, so it starts empty and is passed on unchanged.
            QVERIFY(!complete);
            complete = TakeFirstLineBytes(line, piece);
        }
        QTEST(complete, "complete");
        QTEST(line, "line");
    }
};

// Makes an application object without a GUI: the event loop is needed for the test server, but a
// display is not.
QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
