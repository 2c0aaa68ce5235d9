// The web endpoints as the window uses them: FetchOnlineList and CheckForUpdate run on a worker and
// report by signals on this thread.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/configpaths.h"
#include "core/displaytext.h"
#include "core/updatehostname.h"
#include "sources/endpoints.h"
#include "sources/version.h"
#include "sources/webclient.h"
#include "tests/support/httptestserver.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"

using namespace std::chrono_literals;

namespace {

// A client pointed at `server`, with time-outs short enough for a test.
std::unique_ptr<WebClient> ClientFor(const HttpTestServer& server) {
    // The update host is given: no settings file is read.
    auto client = std::make_unique<WebClient>(QString());
    // A host given here takes precedence over a settings file, so the tests that use this helper
    // do not depend on the configuration of the machine they run on.
    client->SetUpdateHost(server.HostAndPort());
    client->SetTimeouts({2000ms, 5000ms});
    return client;
}

}  // namespace

// Drives WebClient against an HttpTestServer that plays back scripted answers. A typical test
// queues the answers, attaches its signal spies, starts a request and then waits with
// QTRY_COMPARE, which keeps the event loop turning so that the worker's result can be delivered.
// Answers must be queued and spies attached before the request starts, or a result could be
// missed. Each test has its own server and client, so no cookies or running states carry over.
class TestWebClient : public QObject {
    Q_OBJECT

private slots:
    // The update host: one given for the run wins; else the settings file's, read at each call;
    // else none.
    void updateHostFor_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("expected");  // empty: none
        QTest::newRow("none anywhere") << "" << QByteArray() << "";
        // Blanks count as nothing on both sides: the given host of two spaces does not win over
        // the file, and the file's space and tab are no host either.
        QTest::newRow("blank in the file")
            << "  " << QByteArray("[settings]\r\nupdatehost= \t\r\n") << "";
        QTest::newRow("from the file, trimmed")
            << "" << QByteArray("[settings]\r\nupdatehost= lists.example.org:8080 \r\n")
            << "lists.example.org:8080";
        QTest::newRow("given wins, trimmed")
            << " given.example " << QByteArray("[settings]\r\nupdatehost=file.example\r\n")
            << "given.example";
    }

    void updateHostFor() {
        QFETCH(QString, given);
        QFETCH(QByteArray, settings);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qulnsettings.ini"));
        // With empty settings no file is written at all, so the first row also covers a settings
        // file that does not exist.
        if (!settings.isEmpty()) {
            // The file lives only in this block: its destructor flushes and closes it before
            // UpdateHostFor() reads the same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        const std::optional<QString> host = UpdateHostFor(given, path);
        QCOMPARE(host.value_or(QString()), expected);
        // value_or() above makes no host and an empty host look alike. This check tells them
        // apart: a blank entry has to come back as no value, not as an empty string.
        QCOMPARE(host.has_value(), !expected.isEmpty());
        QCOMPARE(EndpointUrl(QStringLiteral("h:1"), QString::fromLatin1(kOnlineListPath)),
                 QStringLiteral("http://h:1/list.txt"));
        QCOMPARE(EndpointUrl(QStringLiteral("h"), QString::fromLatin1(kVersionPath)),
                 QStringLiteral("http://h/update.php"));
    }

    // Without an update host the version check asks nothing and says nothing; the online list
    // says what to set.
    void withoutAnUpdateHost() {
        TempConfigHome config;
        WebClient client(SettingsFilePath());
        QSignalSpy running(&client, &WebClient::updateCheckRunningChanged);
        QSignalSpy checkFailed(&client, &WebClient::updateCheckFailed);
        QSignalSpy newer(&client, &WebClient::newVersionAvailable);
        QSignalSpy listFailed(&client, &WebClient::onlineListFailed);
        // Both calls return true although no host is set: the return value says that the request
        // was taken on, and the missing host is reported later by signal, or not at all.
        QVERIFY(client.CheckForUpdate());
        QVERIFY(client.FetchOnlineList());
        QTRY_COMPARE(listFailed.size(), 1);
        // Two changes, on and off, mean that the version check has ended. Only then do the zero
        // counts below prove that it stayed silent.
        QTRY_COMPARE(running.size(), 2);
        QCOMPARE(checkFailed.size(), 0);
        QCOMPARE(newer.size(), 0);
        QVERIFY2(listFailed.first().first().toString().contains(u"updatehost=HOST[:PORT]"),
                 qPrintable(listFailed.first().first().toString()));
        // The second argument gives the kind of failure apart from its text, so a receiver can
        // tell a missing setting from a request that went wrong.
        QCOMPARE(listFailed.first().at(1).value<SourceFailure>(), SourceFailure::NotConfigured);
    }

    // A client given a settings file reads the update host from that file at each request, not
    // from the program's: no host there is none, whatever the program's file says.
    void readsTheSettingsFileItIsGiven() {
        TempConfigHome config;
        HttpTestServer server;
        QVERIFY(server.IsListening());
        const QByteArray hostLine = "[settings]\r\nupdatehost=" + server.HostAndPort().toLatin1();
        QTemporaryDir dir;
        const QString given = dir.filePath(QStringLiteral("given.ini"));
        // The given file has the key with no value, while the program's own file names a working
        // server. Falling back to the latter would show up as a fetched list and as a request at
        // the server.
        WriteFile(given, "[settings]\r\nupdatehost=\r\n");
        WriteFile(config.AppFolder() + QStringLiteral("/qulnsettings.ini"), hostLine);

        WebClient client(given);
        client.SetTimeouts({2000ms, 5000ms});
        QCOMPARE(client.SettingsPath(), given);
        QSignalSpy fetched(&client, &WebClient::onlineListFetched);
        QSignalSpy failed(&client, &WebClient::onlineListFailed);
        QVERIFY(client.FetchOnlineList());
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).value<SourceFailure>(), SourceFailure::NotConfigured);
        // The message names the file that was read, in the platform's own path notation, so on
        // Windows the path has to be converted before the comparison.
        QVERIFY2(failed.first().first().toString().contains(QDir::toNativeSeparators(given)),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(server.Requests().size(), 0);

        // Written meanwhile, the host is used by the next request.
        server.Enqueue(HttpTestServer::Reply(OkResponse("given.example\r\n")));
        // The same client goes on being used: a host read once and kept from the first request
        // would make this second one fail too.
        WriteFile(given, hostLine);
        QVERIFY(client.FetchOnlineList());
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 15000);
        QCOMPARE(fetched.first().first().toStringList(), QStringList{"given.example"});
        // The one failure is still that of the first request.
        QCOMPARE(failed.size(), 1);
    }

    void onlineListLines_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three lines, CR LF") << QByteArray("a.example\r\nb.example\r\nc.example\r\n")
                                            << QStringList{"a.example", "b.example", "c.example"};
        QTest::newRow("last line without a line break counts")
            << QByteArray("a\r\nb") << QStringList{"a", "b"};
        // Each style ends one line, and CR LF counts as a single end: three line ends in this body
        // give four lines, the last without an end of its own.
        QTest::newRow("LF, CR and CR LF mixed")
            << QByteArray("a\nb\rc\r\nd") << QStringList{"a", "b", "c", "d"};
        // Lines are passed on untouched. The blank second line, the repeated a and the line of two
        // spaces all remain, so any tidying up is left to the receiver.
        QTest::newRow("blank lines and duplicates kept")
            << QByteArray("a\r\n\r\na\r\n  \r\n") << QStringList{"a", "", "a", "  "};
        // Only CR followed by LF forms a pair. In the reverse order the LF ends a, and the CR ends
        // an empty line before b.
        QTest::newRow("LF CR is two line ends")
            << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("empty body adds nothing") << QByteArray() << QStringList{};
        QTest::newRow("one line break is one empty line") << QByteArray("\r\n") << QStringList{""};
        // The text stops inside the second line: b is kept although no line end follows, while c
        // and d are dropped. The length of 9 is needed because the constructor would otherwise
        // stop at the NUL itself.
        QTest::newRow("a NUL byte ends the text")
            << QByteArray("a\r\nb\0c\r\nd", 9) << QStringList{"a", "b"};
        QTest::newRow("Latin-1 bytes")
            << QByteArray("h\xf6st\r\n") << QStringList{QStringLiteral("h\u00f6st")};
    }

    void onlineListLines() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        // The splitting is checked on its own first. QCOMPARE leaves the slot when it fails, so a
        // failure further down points at the client or the transfer and not at the splitting.
        QCOMPARE(OnlineListLines(body), lines);

        // The same through the client and the wire.
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(OkResponse(body)));
        auto client = ClientFor(server);
        QSignalSpy fetched(client.get(), &WebClient::onlineListFetched);
        QSignalSpy failed(client.get(), &WebClient::onlineListFailed);
        QVERIFY(client->FetchOnlineList());
        // An empty body also has to arrive here as a fetched list with no lines, and not as a
        // failure.
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 15000);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(fetched.first().first().toStringList(), lines);
        QVERIFY(server.Requests().first().startsWith("GET /list.txt HTTP/1.1\r\n"));
    }

    // The list's body has a limit of its own; a longer list fails whole and adds nothing.
    void onlineListLimit_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("fetched");
        const QByteArray over(kMaxOnlineListBytes + 1, 'h');
        QTest::newRow("one byte over, by Content-Length") << OkResponse(over) << false;
        // With no Content-Length the size is known only once the bytes have come in, so the limit
        // has to hold while reading as well as against the announced length.
        QTest::newRow("one byte over, to the connection's end")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n" + over) << false;
        QTest::newRow("at the limit") << OkResponse(over.first(kMaxOnlineListBytes)) << true;
    }

    void onlineListLimit() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, fetched);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(answer));
        auto client = ClientFor(server);
        QSignalSpy fetchedSpy(client.get(), &WebClient::onlineListFetched);
        QSignalSpy failed(client.get(), &WebClient::onlineListFailed);
        QVERIFY(client->FetchOnlineList());
        // Waits for either outcome, so a wrong one fails at once in the checks below instead of
        // running into the 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fetchedSpy.size() + failed.size(), 1, 15000);
        if (fetched) {
            QCOMPARE(fetchedSpy.size(), 1);
            QCOMPARE(fetchedSpy.first().first().toStringList(),
                     QStringList{QString(kMaxOnlineListBytes, u'h')});
        } else {
            QCOMPARE(fetchedSpy.size(), 0);
            // The size in this text is written out, so a change to kMaxOnlineListBytes has to be
            // matched here.
            QCOMPARE(failed.first().first().toString(),
                     QStringLiteral("The answer's body is larger than Quellin accepts (8 MB)."));
        }
    }

    void listRequestRunningState() {
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Silent());
        auto client = ClientFor(server);
        // The server accepts the request and stays silent, so the request can end only by
        // time-out. The second limit is cut to 800 ms to keep that short.
        client->SetTimeouts({2000ms, 800ms});
        QSignalSpy running(client.get(), &WebClient::listRequestRunningChanged);
        QSignalSpy failed(client.get(), &WebClient::onlineListFailed);
        QSignalSpy fetched(client.get(), &WebClient::onlineListFetched);
        QVERIFY(!client->IsListRequestRunning());
        QVERIFY(client->FetchOnlineList());
        // No event loop has run since the call, so the state and its signal must be set inside
        // FetchOnlineList() itself, not when the worker starts. A second click right after the
        // first is therefore refused.
        QVERIFY(client->IsListRequestRunning());
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.first().first().toBool(), true);
        QVERIFY(!client->FetchOnlineList());  // one at a time
        QVERIFY(!client->IsUpdateCheckRunning());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Socket Error # 10060\r\nConnection timed out."));
        // On and off once each: the refused call in between gave no signal of its own.
        QCOMPARE(running.size(), 2);
        QCOMPARE(running.last().first().toBool(), false);
        QVERIFY(!client->IsListRequestRunning());
        QCOMPARE(fetched.size(), 0);
        // The refused call did not reach the server either.
        QCOMPARE(server.ConnectionCount(), 1);
    }

    // However often a request is asked for while one of its kind is in flight, the update host
    // gets one: the later asks are refused, not queued.
    void oneRequestInFlightPerKind_data() {
        QTest::addColumn<bool>("list");
        QTest::newRow("online list") << true;
        QTest::newRow("version check") << false;
    }

    void oneRequestInFlightPerKind() {
        QFETCH(bool, list);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Silent());
        auto client = ClientFor(server);
        client->SetTimeouts({2000ms, 800ms});
        QSignalSpy listFailed(client.get(), &WebClient::onlineListFailed);
        QSignalSpy checkFailed(client.get(), &WebClient::updateCheckFailed);
        const auto ask = [&] {
            return list ? client->FetchOnlineList() : client->CheckForUpdate();
        };
        QVERIFY(ask());
        // Waits until the server holds the request, so that the asks below really fall while it is
        // in flight.
        QTRY_COMPARE(server.Requests().size(), 1);
        int accepted = 0;
        for (int i = 0; i < 50; ++i) {
            accepted += ask() ? 1 : 0;
            // Lets pending events be handled between the asks, as they would be in a running
            // program. The 50 rounds have to finish within the 800 ms time-out, after which a new
            // ask would rightly be accepted.
            QCoreApplication::processEvents();
        }
        QCOMPARE(accepted, 0);
        QTRY_COMPARE_WITH_TIMEOUT((list ? listFailed : checkFailed).size(), 1, 15000);
        if (list) {
            QCOMPARE(listFailed.first().at(1).value<SourceFailure>(), SourceFailure::Failed);
        }
        // A queued request would start only after the first one ended. Nothing signals its
        // absence, so the test allows some time before it counts.
        QTest::qWait(100);
        QCOMPARE(server.ConnectionCount(), 1);
        QCOMPARE(server.Requests().size(), 1);
    }

    // The running state is already off when the result arrives (the window may show a box then).
    void runningOffBeforeResult() {
        HttpTestServer server;
        server.Enqueue(
            HttpTestServer::Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        auto client = ClientFor(server);
        // Starts as true, so the check at the end fails if the handler never runs.
        bool runningAtFailure = true;
        WebClient* raw = client.get();
        // Connected ahead of the spy. Slots run in the order they were connected, so once the spy
        // has counted the failure, runningAtFailure has been set.
        connect(raw, &WebClient::onlineListFailed, this,
                [&] { runningAtFailure = raw->IsListRequestRunning(); });
        QSignalSpy failed(raw, &WebClient::onlineListFailed);
        QVERIFY(client->FetchOnlineList());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("HTTP/1.1 404 Not Found"));
        QVERIFY(!runningAtFailure);
        // Only the acceptance matters here. No answer is queued for this request, and the client
        // is destroyed before the server when the slot ends.
        QVERIFY(client->FetchOnlineList());  // may start again at once
    }

    void checkForUpdate_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("newVersion");  // 0: no newVersionAvailable
        QTest::addColumn<QString>("error");

        QTest::newRow("103 shows nothing") << QByteArray("103") << 0 << QString();
        QTest::newRow("102 shows nothing") << QByteArray("102") << 0 << QString();
        QTest::newRow("104") << QByteArray("104") << 104 << QString();
        QTest::newRow("leading spaces") << QByteArray("  104") << 104 << QString();
        QTest::newRow("+104") << QByteArray("+104") << 104 << QString();
        QTest::newRow("0x68") << QByteArray("0x68") << 104 << QString();
        QTest::newRow("$68") << QByteArray("$68") << 104 << QString();
        QTest::newRow("104 and a line break") << QByteArray("104\n") << 104 << QString();
        QTest::newRow("104 and CR LF") << QByteArray("104\r\n") << 104 << QString();
        // The message quotes the body raw, line break included.
        QTest::newRow("104, a line break and more")
            << QByteArray("104\n5") << 0 << QStringLiteral("'104\n5' is not a valid integer value");
        // An empty answer is an error, and is not taken to mean that there is no newer version.
        QTest::newRow("empty") << QByteArray("") << 0
                               << QStringLiteral("'' is not a valid integer value");
        QTest::newRow("2^32") << QByteArray("4294967296") << 0
                              << QStringLiteral("'4294967296' is not a valid integer value");
        // This body is larger than the 8 MB allowed for the online list, yet the version check
        // reports it as an invalid integer and not as an answer that is too large.
        QTest::newRow("15 MB of text") << QByteArray(15 * 1000 * 1000, 'A') << 0
                                       << QStringLiteral("'%1\u2026' is not a valid integer value")
                                              .arg(QString(kMaxShownChars - 1, u'A'));
    }

    void checkForUpdate() {
        QFETCH(QByteArray, body);
        QFETCH(int, newVersion);
        QFETCH(QString, error);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(OkResponse(body)));
        auto client = ClientFor(server);
        QSignalSpy running(client.get(), &WebClient::updateCheckRunningChanged);
        QSignalSpy newer(client.get(), &WebClient::newVersionAvailable);
        QSignalSpy failed(client.get(), &WebClient::updateCheckFailed);
        QVERIFY(client->CheckForUpdate());
        QVERIFY(client->IsUpdateCheckRunning());
        QVERIFY(!client->CheckForUpdate());
        // The change back to off is the one event that every row gives; for 103 and 102 neither
        // result signal comes. The counts below therefore need the result to be sent no later than
        // in the same pass of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 15000);
        QCOMPARE(running.last().first().toBool(), false);
        QVERIFY(!client->IsUpdateCheckRunning());
        QCOMPARE(newer.size(), newVersion != 0 ? 1 : 0);
        if (newVersion != 0) {
            QCOMPARE(newer.first().first().value<qint32>(), newVersion);
        }
        QCOMPARE(failed.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) {
            QCOMPARE(failed.first().first().toString(), error);
        }
        QVERIFY(server.Requests().first().startsWith("GET /update.php HTTP/1.1\r\n"));
    }

    void updateCheckErrors_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        // A redirect is not followed: its status line becomes the error, and the connection count
        // in the test stays at one.
        QTest::newRow("302") << QByteArray("HTTP/1.1 302 Found\r\nLocation: /v2/update.php\r\n\r\n")
                             << QStringLiteral("HTTP/1.1 302 Found");
        // The server closes without sending a single byte, so there is not even a status line to
        // report.
        QTest::newRow("closed") << QByteArray() << QStringLiteral("Connection Closed Gracefully.");
    }

    void updateCheckErrors() {
        QFETCH(QByteArray, answer);
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Reply(answer));
        auto client = ClientFor(server);
        QSignalSpy failed(client.get(), &WebClient::updateCheckFailed);
        QVERIFY(client->CheckForUpdate());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        // QTEST compares with the named column of the current row, so error needs no QFETCH.
        QTEST(failed.first().first().toString(), "error");
        QCOMPARE(server.ConnectionCount(), 1);
    }

    // The version check at start sets a cookie; a later list request carries it.
    void cookiesFromVersionAnswerGoWithListRequest() {
        HttpTestServer server;
        // Answers are handed out in the order they are queued, so this one must come first. Its
        // 103 is not newer than the build and causes no further signal.
        server.Enqueue(
            HttpTestServer::Reply("HTTP/1.1 200 OK\r\nSet-Cookie: visitor=42; Path=/\r\n"
                                  "Content-Length: 3\r\n\r\n103"));
        server.Enqueue(HttpTestServer::Reply(OkResponse("a.example\r\n")));
        auto client = ClientFor(server);
        QSignalSpy updateRunning(client.get(), &WebClient::updateCheckRunningChanged);
        QSignalSpy fetched(client.get(), &WebClient::onlineListFetched);
        QVERIFY(client->CheckForUpdate());
        // The list request may start only after the check has ended; sent earlier, it could go out
        // before the cookie is stored.
        QTRY_COMPARE_WITH_TIMEOUT(updateRunning.size(), 2, 15000);
        QVERIFY(client->FetchOnlineList());
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 15000);
        const QByteArray host = server.HostAndPort().toLatin1();
        // value() gives an empty array for a request that never came, so the comparison fails
        // cleanly where an index would be out of range.
        QCOMPARE(server.Requests().value(0), ExpectedRequest("/update.php", host));
        // Only the name and value go back to the server; the Path attribute stays with the client.
        QCOMPARE(server.Requests().value(1), ExpectedRequest("/list.txt", host, "visitor=42"));
    }

    // Both requests at once, each with its own result.
    void bothAtOnce() {
        HttpTestServer server;
        // Which request arrives first is not fixed: both answers fit either.
        server.Enqueue(HttpTestServer::Reply(OkResponse("104")));
        server.Enqueue(HttpTestServer::Reply(OkResponse("104")));
        auto client = ClientFor(server);
        QSignalSpy fetched(client.get(), &WebClient::onlineListFetched);
        QSignalSpy newer(client.get(), &WebClient::newVersionAvailable);
        QVERIFY(client->FetchOnlineList());
        // Accepted while the list request is in flight, because the limit of one request holds for
        // each kind separately.
        QVERIFY(client->CheckForUpdate());
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(newer.size(), 1, 15000);
        // The body 104 makes sense to both: as a list it is a single line, as a version it is
        // newer than 103.
        QCOMPARE(fetched.first().first().toStringList(), QStringList{"104"});
    }

    // Destroying the client while its request hangs neither crashes nor waits for the time-out,
    // and no signal comes afterwards.
    void destroyedWhileRunning() {
        HttpTestServer server;
        server.Enqueue(HttpTestServer::Silent());
        server.Enqueue(HttpTestServer::Silent());
        QSignalSpy arrived(&server, &HttpTestServer::RequestReceived);
        auto client = std::make_unique<WebClient>(QString());
        client->SetUpdateHost(server.HostAndPort());  // the default 30 s time-out stays
        int signalsAfter = 0;
        connect(client.get(), &WebClient::onlineListFailed, this, [&] { ++signalsAfter; });
        connect(client.get(), &WebClient::updateCheckFailed, this, [&] { ++signalsAfter; });
        QVERIFY(client->FetchOnlineList());
        QVERIFY(client->CheckForUpdate());
        // Both requests must have reached the server before the client goes, or this would test a
        // start that was cut off, which destroyedAtOnce() covers.
        QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 2, 15000);
        QElapsedTimer timer;
        timer.start();
        client.reset();
        // The time measured is that of the destructor alone. Waiting for the hanging requests
        // would take about 30 seconds, so 5 seconds separates the two cases even on a slow
        // machine.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // Keeps the event loop running, so that a late delivery would have the chance to be
        // counted.
        QTest::qWait(200);
        QCOMPARE(signalsAfter, 0);
    }

    // Destroyed before the worker even started: also fine.
    void destroyedAtOnce() {
        HttpTestServer server;
        auto client = std::make_unique<WebClient>(QString());
        client->SetUpdateHost(server.HostAndPort());
        QVERIFY(client->FetchOnlineList());
        // No event loop runs between the start and this line, so the worker may be at any stage,
        // even before its first step. There is nothing to compare; the test passes if the process
        // survives this and the short wait after it.
        client.reset();
        QTest::qWait(100);
    }
};

// As the client reports through the event loop, the tests need the QCoreApplication that this
// main() creates; no display is required.
QTEST_GUILESS_MAIN(TestWebClient)
#include "tst_webclient.moc"
