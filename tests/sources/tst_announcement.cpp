// The announcement of a game server on this computer, on the wire: one POST of "host=" to
// "/announce" on the list server, with the program's header lines, and what its answers mean.
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "sources/announcement.h"
#include "sources/httpcookies.h"
#include "tests/support/httptestserver.h"

using namespace std::chrono_literals;

// Sends announcements to an HTTP server inside the test process and compares the bytes that arrive
// and the error that comes back. A test that expects an answer queues it first, then calls
// AnnounceInBackground, which runs PostAnnouncement on a worker thread and hands back a
// PostResult. An empty failure there means the list server took the announcement. The metatype
// declaration lets that optional value pass from the columns of answers_data into QFETCH.
Q_DECLARE_METATYPE(std::optional<AnnounceFailure>)

namespace {

// Carries the outcome across threads as plain values: both members stay empty when
// PostAnnouncement returns normally, and both are filled from the AnnounceError when it throws.
struct PostResult {
    std::optional<AnnounceFailure> failure;
    QString error;
};

// PostAnnouncement on a worker thread while this thread's event loop serves the test server.
PostResult AnnounceInBackground(const QString& listServer) {
    // The address is captured by copy and the cookies are local to the lambda, so the worker
    // shares no data with the waiting thread.
    QFuture<PostResult> future = QtConcurrent::run([listServer] {
        PostResult result;
        HttpCookies cookies;
        try {
            PostAnnouncement(listServer, cookies, HttpTimeouts{2000ms, 5000ms});
        } catch (const AnnounceError& error) {
            // Only AnnounceError becomes a result. Another exception would surface at
            // future.result() and not as a Failed or Refused value.
            result.failure = error.Kind();
            result.error = error.Message();
        }
        return result;
    });
    // Calling future.result() straight away would block this thread, and the test server could
    // then never answer the worker.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000)) {
        // QVERIFY returns without a value, which a function returning PostResult cannot do, so a
        // stuck worker ends the whole test program.
        qFatal("PostAnnouncement did not end within 60 s");
    }
    return future.result();
}

}  // namespace

class TestAnnouncement : public QObject {
    Q_OBJECT

private slots:
    // The request's bytes, exactly: the GET's header lines in their order, then the form's type
    // and length, and "host=".
    void theRequestOnTheWire() {
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n"));
        const PostResult result = AnnounceInBackground(server.HostAndPort());
        QCOMPARE(result.error, QString());
        // Checked before first() is called, which needs a list that is not empty.
        QCOMPARE(server.Requests().size(), 1);
        // The Host line carries the port as well, so it is built from the running server. The
        // length 5 is the four letters of "host" plus the equals sign, as the value is empty.
        const QByteArray expected =
            "POST /announce HTTP/1.1\r\n"
            "Host: " +
            server.HostAndPort().toLatin1() +
            "\r\n"
            "Accept: text/html, */*\r\n"
            "Accept-Encoding: identity\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 5\r\n"
            "\r\n"
            "host=";
        QCOMPARE(server.Requests().first(), expected);
        QCOMPARE(AnnouncementForm(), QByteArray("host="));
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<AnnounceFailure>>("failure");
        QTest::addColumn<QString>("error");
        // A default-constructed optional holds nothing, which is the expected failure for an
        // accepted announcement.
        const std::optional<AnnounceFailure> taken;
        QTest::newRow("202: queued for its check")
            << QByteArray(
                   "HTTP/1.1 202 Accepted\r\nContent-Type: text/plain\r\n"
                   "Content-Length: 7\r\n\r\nqueued\n")
            << taken << "";
        QTest::newRow("200 with no body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << taken << "";
        // The error is the status line alone. The 18 bytes of body, line end included, do not
        // appear in it.
        QTest::newRow("429: too many")
            << QByteArray(
                   "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 18\r\n\r\n"
                   "too many, later.\r\n")
            << std::optional(AnnounceFailure::Refused) << "HTTP/1.1 429 Too Many Requests";
        QTest::newRow("400: refused")
            << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            << std::optional(AnnounceFailure::Refused) << "HTTP/1.1 400 Bad Request";
        QTest::newRow("413: too large")
            << QByteArray("HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\n\r\n")
            << std::optional(AnnounceFailure::Refused) << "HTTP/1.1 413 Content Too Large";
        // A 302 counts as Refused like the 4xx answers. Following it to port 1 would end in some
        // other error than this status line.
        QTest::newRow("a redirect is not followed")
            << QByteArray(
                   "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\n"
                   "Content-Length: 0\r\n\r\n")
            << std::optional(AnnounceFailure::Refused) << "HTTP/1.1 302 Found";
        QTest::newRow("closed before an answer")
            << QByteArray() << std::optional(AnnounceFailure::Failed)
            << "Connection Closed Gracefully.";
        // The first line received becomes the error text, without its line end.
        QTest::newRow("no HTTP at all")
            << QByteArray("SSH-2.0-x\r\n") << std::optional(AnnounceFailure::Failed) << "SSH-2.0-x";
        // 5000 bytes exceed the 4 KB limit, so even a 202 status ends as Failed: the whole answer
        // has to be acceptable, not just its first line.
        QTest::newRow("a body past the limit")
            << QByteArray("HTTP/1.1 202 Accepted\r\nContent-Length: 5000\r\n\r\n" +
                          QByteArray(5000, 'x'))
            << std::optional(AnnounceFailure::Failed)
            << "The answer's body is larger than Quellin accepts (4 KB).";
    }

    void answers() {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<AnnounceFailure>, failure);
        QFETCH(QString, error);
        HttpTestServer server;
        QVERIFY(server.IsListening());
        server.Enqueue(HttpTestServer::Reply(answer));
        const PostResult result = AnnounceInBackground(server.HostAndPort());
        QCOMPARE(result.failure, failure);
        QCOMPARE(result.error, error);
        // One connection shows that neither a refusal nor a failure makes the client try this
        // server again.
        QCOMPARE(server.ConnectionCount(), 1);
    }

    // Nobody listening: a failure, not a refusal.
    void nobodyListening() {
        quint16 port = 0;
        {
            HttpTestServer closed;
            // The port is noted while the server exists. The server is destroyed at the end of
            // this block, which leaves the port without a listener.
            port = closed.Port();
        }
        const PostResult result = AnnounceInBackground(QStringLiteral("127.0.0.1:%1").arg(port));
        QCOMPARE(result.failure, std::optional(AnnounceFailure::Failed));
        // 10061 is the Windows socket number for a refused connection, and the test expects this
        // text on whatever platform it runs.
        QCOMPARE(result.error, QStringLiteral("Socket Error # 10061\r\nConnection refused."));
    }
};

QTEST_MAIN(TestAnnouncement)
#include "tst_announcement.moc"
