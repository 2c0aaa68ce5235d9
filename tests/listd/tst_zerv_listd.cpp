// zerv-listd as it runs: the real program started as a process, game servers played by
// emulators on their own 127.44.x.y addresses, requests sent from 127.0.0.1 or 127.45.x.y.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "core/ipv4.h"
#include "gunzip.h"
#include "listdprocess.h"
#include "scan/query.h"
#include "sources/endpoints.h"
#include "sources/version.h"
#include "tools/emulator/serveremulator.h"

namespace {

// The upper bound for a wait, not a delay: the QTRY macros poll and go on as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int kWaitMs = 20000;

// Quick checks, short time-outs: what a test needs to see a host come and go.
const QStringList kQuickConfig{
    QStringLiteral("recheck-pace-ms = 20"),    QStringLiteral("reply-timeout-ms = 600"),
    QStringLiteral("recheck-seconds = 1"),     QStringLiteral("announcements-per-hour = 1000"),
    QStringLiteral("hosts-per-source = 1000"),
};

// Asks the daemon anew at each call and reads the answer with the client's parser, so polling it
// shows the list as it is served at that moment.
QStringList ListedAddresses(ListdProcess& daemon) {
    return OnlineListLines(daemon.Get("/list.txt").body);
}

bool IsListed(ListdProcess& daemon, const QString& address) {
    daemon.Log();  // keeps its pipe drained
    return ListedAddresses(daemon).contains(address);
}

// A body that does not parse, or has no "servers", gives an empty array rather than an error.
// Tests that care about the JSON itself parse it with a QJsonParseError.
QJsonArray ServersOf(ListdProcess& daemon) {
    return QJsonDocument::fromJson(daemon.Get("/servers.json").body)
        .object()
        .value(QStringLiteral("servers"))
        .toArray();
}

// Looks at the address alone: the port of the entry plays no part.
bool InServersJson(ListdProcess& daemon, const QString& address) {
    const QJsonArray servers = ServersOf(daemon);
    for (const auto& server : servers) {
        if (server.toObject().value(QStringLiteral("address")).toString() == address) {
            return true;
        }
    }
    return false;
}

// Gives a listening game server, or null when the address cannot be bound. QVERIFY cannot be used
// in a function that returns a value, so the caller has to check the pointer. The caller owns the
// emulator, and destroying it takes the server off the air.
std::unique_ptr<ServerEmulator> Emulator(const char* address, quint16 port = kGameServerPort) {
    auto emulator = std::make_unique<ServerEmulator>();
    if (!emulator->Listen(QHostAddress(QString::fromLatin1(address)), port)) {
        qWarning("cannot listen on %s: %s", address, qPrintable(emulator->ErrorText()));
        return nullptr;
    }
    // The content tests compare with: name "Test server", 3 players of at most 8.
    emulator->SetContent({QStringLiteral("Test server"), QStringLiteral("Dogfight"),
                          QStringLiteral("Canyon"), 3, 8});
    return emulator;
}

// A GET of `path` with `acceptEncoding` as its Accept-Encoding line (none when null).
HttpAnswerForTest GetWithEncoding(ListdProcess& daemon, const QByteArray& path,
                                  const QByteArray& acceptEncoding) {
    QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Null and empty differ here: QByteArray() sends no line at all, while an empty but non-null
    // value would send the header with nothing after it.
    if (!acceptEncoding.isNull()) {
        request += "Accept-Encoding: " + acceptEncoding + "\r\n";
    }
    // Ends the last header line and adds the blank line that closes the head. "Connection: close"
    // asks the daemon not to hold the connection open for another request.
    return daemon.Send(request + "Connection: close\r\n\r\n");
}

// `body` as a chunked POST /announce, in chunks of `chunkBytes`.
QByteArray ChunkedAnnouncement(const QByteArray& body, qsizetype chunkBytes) {
    QByteArray request =
        "POST /announce HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray chunk = body.mid(at, chunkBytes);
        // Chunk sizes are hexadecimal in HTTP, so 100 bytes are announced as "64". The line break
        // after the data is not counted in the size.
        request += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    // A chunk of size zero and an empty line end the body; without them the daemon would go on
    // waiting for more.
    return request + "0\r\n\r\n";
}

// The lines of the log that refuse an announcement.
QList<QByteArray> Refusals(const QByteArray& log) {
    // Finds refusals by the wording of the daemon's log, so a change of that wording has to be
    // made here as well.
    QList<QByteArray> lines;
    for (const QByteArray& line : log.split('\n')) {
        if (line.contains("refused announcement")) {
            lines.append(line);
        }
    }
    return lines;
}

}  // namespace

// Each test starts the program anew, and a test with data rows does so for each row. The usual
// course is to bind the emulators first, start the daemon, announce a host and poll the list or
// the log until the outcome shows. An answer of 202 only means that the announcement was taken;
// whether the host is listed depends on the query that follows. Emulators are released when the
// test function returns, so a later row can bind the same address again.
class TestZervListd : public QObject {
    Q_OBJECT

private slots:
    void aHostIsListedOnlyAfterItAnswered();
    void silentAndSpoofedHostsAreNeverListed();
    void anEmptyHostIsTheSendersOwnServer();
    void aSilentHostLeavesTheListAndComesBack();
    void limits_data();
    void limits();
    void badRequestsChangeNothing_data();
    void badRequestsChangeNothing();
    void aChunkedBodyIsBoundToo_data();
    void aChunkedBodyIsBoundToo();
    void hostileServerTextStaysText();
    void theStaticFolderHoldsTheServedBytes();
    void gzipGoesToWhoTakesIt_data();
    void gzipGoesToWhoTakesIt();
    void theClientReadsListAndVersion();
    void aKilledDaemonKeepsItsHosts();
    void badSettingsStopTheStart_data();
    void badSettingsStopTheStart();
};

void TestZervListd::aHostIsListedOnlyAfterItAnswered() {
    auto server = Emulator("127.44.0.1");
    QVERIFY(server);
    // With 1 instead of 2 the repeated query would be answered, and the first check would already
    // list the host.
    server->SetQueriesToIgnore(2);  // the first query and its repeat
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));

    QCOMPARE(daemon.Announce("127.44.0.1").status, 202);
    // Waits for the outcome of the check before looking for the host's absence. Right after the
    // 202 the host would be missing anyway, and the two checks below would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(daemon.Log().contains("127.44.0.1:19400 did not answer"), kWaitMs);
    QVERIFY(!IsListed(daemon, QStringLiteral("127.44.0.1")));
    QVERIFY(!InServersJson(daemon, QStringLiteral("127.44.0.1")));

    // The emulator has used up the queries it ignores, so the same announcement now leads to an
    // answer.
    QCOMPARE(daemon.Announce("127.44.0.1").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.0.1")), kWaitMs);
    const QJsonArray servers = ServersOf(daemon);
    QCOMPARE(servers.size(), 1);
    const QJsonObject server0 = servers.at(0).toObject();
    // The name and numbers can only have come from the server's reply: the announcement carried
    // nothing but the address.
    QCOMPARE(server0.value(QStringLiteral("name")).toString(), QStringLiteral("Test server"));
    QCOMPARE(server0.value(QStringLiteral("players")).toInt(), 3);
    QCOMPARE(server0.value(QStringLiteral("maxPlayers")).toInt(), 8);
    QCOMPARE(server0.value(QStringLiteral("playersByHourOfWeek")).toArray().size(), 168);
    QVERIFY(daemon.Log().contains("127.44.0.1:19400 answered and is listed"));
}

void TestZervListd::silentAndSpoofedHostsAreNeverListed() {
    // 127.44.1.2 hears the query but never answers; 127.44.1.3, and 127.44.1.2 from another
    // port, answer in its place.
    auto asked = Emulator("127.44.1.2");
    auto otherAddress = Emulator("127.44.1.3");
    // Same address as the silent host but another port, so a daemon that compared only the address
    // of the sender would take this reply.
    auto otherPort = Emulator("127.44.1.2", 19401);
    auto honest = Emulator("127.44.1.4");
    QVERIFY(asked && otherAddress && otherPort && honest);
    // Far more than the queries sent during this test, so the host stays silent throughout.
    asked->SetQueriesToIgnore(1000);
    // A well-formed reply, so that its sender is the one reason left to discard it.
    const QByteArray reply = BuildReply(
        {QStringLiteral("Spoof"), QStringLiteral("Dogfight"), QStringLiteral("x"), 1, 8});
    int spoofed = 0;
    // The signal hands over where the query came from, so the false replies go to the very socket
    // that waits for an answer, while the query is still open. The lambda borrows locals of this
    // function; the connection ends with `asked`, which does not outlive them.
    connect(asked.get(), &ServerEmulator::queryReceived, this,
            [&](const QHostAddress& from, quint16 port) {
                otherAddress->SendUnasked(reply, from, port);
                otherPort->SendUnasked(reply, from, port);
                ++spoofed;
            });
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));

    for (const QByteArray host : {"127.44.1.1", "127.44.1.2", "127.44.1.4"}) {
        QCOMPARE(daemon.Announce(host).status, 202);
    }
    QTRY_VERIFY_WITH_TIMEOUT(daemon.Log().contains("127.44.1.1:19400 did not answer") &&
                                 daemon.Log().contains("127.44.1.2:19400 did not answer"),
                             kWaitMs);
    // Without this the test would also pass if no false reply had ever been sent.
    QVERIFY(spoofed > 0);
    // The counterpart: a host that answers for itself does get listed by the same daemon, so the
    // absence of the others is not due to a daemon that lists nobody.
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.1.4")), kWaitMs);
    QCOMPARE(ListedAddresses(daemon), QStringList{QStringLiteral("127.44.1.4")});
    QCOMPARE(ServersOf(daemon).size(), 1);
    // The false sender leaves no trace in the log either, neither as a host nor as the source of a
    // stray reply.
    QVERIFY(!daemon.Log().contains("127.44.1.3"));
}

void TestZervListd::anEmptyHostIsTheSendersOwnServer() {
    // As Quellin announces the server on its own computer: "host=" from that computer.
    auto server = Emulator("127.44.12.1");
    QVERIFY(server);
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));
    // The last argument is the address the request is sent from. With the host field empty, that
    // is the one place the daemon can take the address from, and the emulator listens on exactly
    // that address.
    QCOMPARE(
        daemon.Request("POST", "/announce", "host=", QHostAddress(QStringLiteral("127.44.12.1")))
            .status,
        202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.12.1")), kWaitMs);
    QCOMPARE(ListedAddresses(daemon), QStringList{QStringLiteral("127.44.12.1")});
}

void TestZervListd::aSilentHostLeavesTheListAndComesBack() {
    auto server = Emulator("127.44.2.1");
    QVERIFY(server);
    ListdProcess daemon;
    // Hosts are asked again after 1 second and expire after 3, so a host that falls silent is
    // dropped after a few seconds, well within kWaitMs.
    QVERIFY(daemon.Start(kQuickConfig + QStringList{QStringLiteral("expiry-seconds = 3")},
                         {QStringLiteral("--allow-loopback")}));
    QCOMPARE(daemon.Announce("127.44.2.1").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.2.1")), kWaitMs);

    // The server vanishes without a word to the daemon, which has to find out from its own
    // unanswered queries.
    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!IsListed(daemon, QStringLiteral("127.44.2.1")), kWaitMs);
    QVERIFY(!InServersJson(daemon, QStringLiteral("127.44.2.1")));

    // Known still: it is asked again without a new announcement.
    server = Emulator("127.44.2.1");
    QVERIFY(server);
    // No Announce comes before this wait, so the host can return only through the daemon's own
    // rechecks.
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.2.1")), kWaitMs);
    QVERIFY(InServersJson(daemon, QStringLiteral("127.44.2.1")));
}

void TestZervListd::limits_data() {
    QTest::addColumn<QStringList>("config");
    QTest::addColumn<bool>("allowLoopback");
    // Each step: "<host> <last byte of the source 127.45.0.x> <status>".
    QTest::addColumn<QStringList>("steps");

    // The count belongs to the source, not to the host: two announcements of one host and one of
    // another use up the 3 of source 1, the fourth gets 429, and source 2 starts with its own
    // count.
    QTest::newRow("announcements per hour")
        << QStringList{QStringLiteral("announcements-per-hour = 3")} << true
        << QStringList{"127.44.3.1 1 202", "127.44.3.1 1 202", "127.44.3.2 1 202",
                       "127.44.3.1 1 429", "127.44.3.1 2 202"};
    // Counts different hosts: the third new one is refused, while a host already counted may be
    // announced again. The refusal is not tied to the host, as source 2 gets the same one through.
    QTest::newRow("hosts per source")
        << QStringList{QStringLiteral("hosts-per-source = 2")} << true
        << QStringList{"127.44.3.1 1 202", "127.44.3.2 1 202", "127.44.3.3 1 429",
                       "127.44.3.1 1 202", "127.44.3.3 2 202"};
    QTest::newRow("blocklist")
        << QStringList{QStringLiteral("blocklist = 127.44.4.0/24, 127.44.5.5")} << true
        << QStringList{"127.44.4.7 1 400", "127.44.5.5 1 400", "127.44.5.6 1 202"};
    // Allowing loopback must not open the other reserved ranges with it. The last step shows that
    // loopback itself is allowed in this run.
    QTest::newRow("private and reserved, loopback allowed")
        << QStringList{} << true
        << QStringList{"10.1.2.3 1 400",        "192.168.1.1 1 400", "172.16.0.1 1 400",
                       "169.254.1.1 1 400",     "224.0.0.1 1 400",   "0.0.0.0 1 400",
                       "255.255.255.255 1 400", "127.44.3.1 1 202"};
    // Names get the same 400 as a refused address. The ending .invalid is reserved and never
    // resolves, so that step does not depend on the network's name server.
    QTest::newRow("loopback refused without --allow-loopback")
        << QStringList{} << false
        << QStringList{"127.44.3.1 1 400", "localhost 1 400", "10.1.2.3 1 400",
                       "nothing.invalid 1 400"};
}

void TestZervListd::limits() {
    QFETCH(QStringList, config);
    QFETCH(bool, allowLoopback);
    QFETCH(QStringList, steps);
    ListdProcess daemon;
    // Passes the row's settings alone: kQuickConfig raises both limits to 1000, which would get in
    // the way of the rows that lower them.
    QVERIFY(daemon.Start(
        config, allowLoopback ? QStringList{QStringLiteral("--allow-loopback")} : QStringList{}));
    int refused = 0;
    for (const QString& step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const QHostAddress source(QStringLiteral("127.45.0.") + parts[1]);
        const HttpAnswerForTest answer = daemon.Announce(parts[0].toLatin1(), source);
        // Names the failing step; a plain comparison would show two status numbers and leave open
        // which of the steps they belong to.
        QVERIFY2(answer.status == parts[2].toInt(),
                 qPrintable(step + QStringLiteral(": ") + QString::number(answer.status)));
        QCOMPARE(answer.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
        // The answer is exactly one line, ended by its line break, whether the announcement was
        // taken or refused.
        QCOMPARE(answer.body.count('\n'), 1);
        QVERIFY(answer.body.endsWith('\n'));
        // Steps that were not taken, to be matched below with the same number of lines in the log.
        refused += answer.status == 202 ? 0 : 1;
    }
    // Every refusal is one line naming its source.
    QTRY_COMPARE_WITH_TIMEOUT(Refusals(daemon.Log()).size(), refused, kWaitMs);
    for (const QByteArray& line : Refusals(daemon.Log())) {
        QVERIFY2(line.contains("from 127.45.0."), line.constData());
    }
}

void TestZervListd::badRequestsChangeNothing_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // The body is 620 bytes: 20 up to "pad=" and 600 of padding. The host in front is valid, so
    // the size is the one reason to refuse it.
    QTest::newRow("too large") << QByteArray("POST") << QByteArray("/announce")
                               << "host=127.44.7.1&pad=" + QByteArray(600, 'x') << 413;
    QTest::newRow("no host field")
        << QByteArray("POST") << QByteArray("/announce") << QByteArray("hst=127.44.7.1") << 400;
    // Two hosts are refused outright rather than settled in favour of the first or the last.
    QTest::newRow("two host fields") << QByteArray("POST") << QByteArray("/announce")
                                     << QByteArray("host=127.44.7.1&host=127.44.7.2") << 400;
    // "zz" is not a pair of hex digits. The text before it would be a good address, so a decoder
    // that dropped the broken part would let it through.
    QTest::newRow("broken escape")
        << QByteArray("POST") << QByteArray("/announce") << QByteArray("host=127.44.7.1%zz") << 400;
    // Decodes to a script tag, the word MARK and a line break. MARK is what the test looks for in
    // the answer and in the log.
    QTest::newRow("markup") << QByteArray("POST") << QByteArray("/announce")
                            << QByteArray("host=%3Cscript%3EMARK%0D%0A") << 400;
    QTest::newRow("port zero") << QByteArray("POST") << QByteArray("/announce")
                               << QByteArray("host=127.44.7.1:0") << 400;
    // A known path with the wrong method gives 405; the rows from "root" on ask for unknown paths
    // and get 404.
    QTest::newRow("get on announce")
        << QByteArray("GET") << QByteArray("/announce") << QByteArray() << 405;
    QTest::newRow("put on the list")
        << QByteArray("PUT") << QByteArray("/list.txt") << QByteArray("host=127.44.7.1") << 405;
    QTest::newRow("post on the list")
        << QByteArray("POST") << QByteArray("/list.txt") << QByteArray("host=127.44.7.1") << 405;
    QTest::newRow("root") << QByteArray("GET") << QByteArray("/") << QByteArray() << 404;
    // The path must not be resolved to some folder; it is as unknown as any other.
    QTest::newRow("a folder") << QByteArray("GET") << QByteArray("/../") << QByteArray() << 404;
    QTest::newRow("echo") << QByteArray("GET") << QByteArray("/%3Cscript%3EMARK") << QByteArray()
                          << 404;
}

void TestZervListd::badRequestsChangeNothing() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // A working server at the address used in the bad requests: if one of them were taken after
    // all, the query would be answered and counted.
    auto server = Emulator("127.44.7.1");
    QVERIFY(server);
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));
    // The state to compare with at the end: whatever the bad request did, the list has to read the
    // same afterwards.
    const QByteArray listBefore = daemon.Get("/list.txt").body;

    const HttpAnswerForTest answer = daemon.Request(method, path, body);
    QCOMPARE(answer.status, status);
    QVERIFY(answer.headers.contains("content-type"));
    QCOMPARE(answer.headers.value("content-length").toInt(), answer.body.size());
    // The answer must not repeat what was sent, neither the marker nor the announced address.
    QVERIFY(!answer.body.contains("MARK"));
    QVERIFY(!answer.body.contains("127.44.7"));

    // A good announcement after it goes through, and the bad one added nothing.
    QCOMPARE(daemon.Announce("127.44.7.9").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(daemon.Log().contains("127.44.7.9:19400 did not answer"), kWaitMs);
    QCOMPARE(daemon.Get("/list.txt").body, listBefore);
    QVERIFY(!daemon.Log().contains("MARK"));
    QVERIFY(!daemon.Log().contains("<script>"));
    // The strictest of the checks: not one query reached the host, so the request was refused
    // before any check was begun.
    QCOMPARE(server->QueriesReceived(), 0);
}

void TestZervListd::aChunkedBodyIsBoundToo_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<int>("status");
    const QByteArray tooLarge = "host=127.44.7.1&pad=" + QByteArray(600, 'x');
    // 4096 is more than the 620 bytes of the body, so it goes out as a single chunk.
    QTest::newRow("over the limit in one chunk") << tooLarge << 4096 << 413;
    // Six chunks of 100 bytes and one of 20: no chunk is large by itself, so the daemon has to add
    // them up.
    QTest::newRow("over the limit in small chunks") << tooLarge << 100 << 413;
    // 20020 bytes in 21 chunks. The limit is passed early, and the client must still get a proper
    // 413.
    QTest::newRow("far over the limit")
        << "host=127.44.7.1&pad=" + QByteArray(20000, 'x') << 1000 << 413;
    // The same framing under the limit is an announcement like any other.
    QTest::newRow("under the limit") << QByteArray("host=127.44.7.1&pad=xx") << 8 << 202;
}

// A body sent in chunks has no Content-Length to refuse it by at once: it is counted as it
// arrives, and one over the limit is refused whole, its host never asked.
void TestZervListd::aChunkedBodyIsBoundToo() {
    QFETCH(QByteArray, body);
    QFETCH(int, chunkBytes);
    QFETCH(int, status);
    auto server = Emulator("127.44.7.1");
    QVERIFY(server);
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));

    const HttpAnswerForTest answer = daemon.Send(ChunkedAnnouncement(body, chunkBytes));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.headers.value("content-length").toInt(), answer.body.size());
    // The row under the limit ends here: its host is meant to be queried and listed, the opposite
    // of what the rest of the function checks.
    if (status == 202) {
        QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.7.1")), kWaitMs);
        return;
    }
    QCOMPARE(answer.body, QByteArray("announcement too large\n"));
    // A good announcement after it is checked (and fails: nobody is there); the refused one
    // was never queried and nothing was listed.
    QCOMPARE(daemon.Announce("127.44.7.9").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(daemon.Log().contains("127.44.7.9:19400 did not answer"), kWaitMs);
    QCOMPARE(server->QueriesReceived(), 0);
    QCOMPARE(daemon.Get("/list.txt").body, QByteArray());
    QVERIFY(!daemon.Log().contains("127.44.7.1:"));
}

void TestZervListd::hostileServerTextStaysText() {
    // Each text aims at another output: the name at JSON strings, the mode at the structure of
    // servers.json by closing the array and opening a second one, the level at list.txt by adding
    // a line with an address.
    const ReplyContent hostile{
        QStringLiteral("\"q\" \\b\\ \x01\x1f\r\nX: y<script>alert(1)</script>"),
        QStringLiteral("}],\"servers\":[{"), QStringLiteral("\r\n127.0.0.1\r\n"), 7, 8};
    auto server = Emulator("127.44.6.1");
    QVERIFY(server);
    server->SetContent(hostile);
    // Runs the same content through the client's own reply parser, so the comparison is with what
    // a player would be shown and not with the texts before they were packed into a reply.
    const std::optional<ServerReply> expected =
        ParseReply(BuildReply(hostile), QStringLiteral("127.44.6.1"), kGameServerPort);
    QVERIFY(expected);
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));
    QCOMPARE(daemon.Announce("127.44.6.1").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.6.1")), kWaitMs);

    // list.txt: addresses only, each a line of its own.
    const QByteArray list = daemon.Get("/list.txt").body;
    QCOMPARE(list, QByteArray("127.44.6.1\r\n"));
    // servers.json: valid JSON that gives the texts back as they were.
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(daemon.Get("/servers.json").body, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray servers = json.object().value(QStringLiteral("servers")).toArray();
    // One entry: the mode text has not opened a second array or added a server.
    QCOMPARE(servers.size(), 1);
    const QJsonObject server0 = servers.at(0).toObject();
    QCOMPARE(server0.value(QStringLiteral("name")).toString(), expected->ServerName);
    QCOMPARE(server0.value(QStringLiteral("mode")).toString(), expected->GameMode);
    QCOMPARE(server0.value(QStringLiteral("level")).toString(), expected->Level);
    // The log: none of the texts.
    const QByteArray log = daemon.Log();
    // Checked after the host is listed, so its reply has been handled by then.
    QVERIFY(!log.contains("script"));
    QVERIFY(!log.contains('\r'));
    QVERIFY(!log.contains('\x01'));
}

void TestZervListd::theStaticFolderHoldsTheServedBytes() {
    auto server = Emulator("127.44.9.1");
    QVERIFY(server);
    ListdProcess daemon;
    // The folder is named in the configuration, while the version comes on the command line. 205
    // is what update.php is to carry.
    QVERIFY(daemon.Start(
        kQuickConfig + QStringList{QStringLiteral("static-folder = ") + daemon.StaticFolder()},
        {QStringLiteral("--allow-loopback"), QStringLiteral("--newest-version"),
         QStringLiteral("205")}));
    QCOMPARE(daemon.Announce("127.44.9.1").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.9.1")), kWaitMs);
    const auto fileBytes = [&](const char* name) {
        QFile file(QDir(daemon.StaticFolder()).filePath(QString::fromLatin1(name)));
        // The marker tells a file that is not there yet from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    for (const char* name : {"list.txt", "update.php", "servers.json"}) {
        // Tries again because file and answer are read one after the other while rechecks go on,
        // so a change may fall between the two. Both sides are fetched anew at each try.
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(name), daemon.Get(QByteArray("/") + name).body,
                                  kWaitMs);
    }
    QVERIFY(fileBytes("list.txt").contains("127.44.9.1\r\n"));
    // The gzip copies, for a web server that serves them precompressed: the bytes served to a
    // client that takes gzip, inflating to the plain file beside them.
    for (const char* name : {"list.txt", "servers.json"}) {
        const QByteArray packed = fileBytes((QByteArray(name) + ".gz").constData());
        QCOMPARE(Gunzip(packed), fileBytes(name));
        QCOMPARE(packed, GetWithEncoding(daemon, QByteArray("/") + name, "gzip").body);
    }
    // Written whole and renamed: no temporary file is left beside them.
    QCOMPARE(QDir(daemon.StaticFolder()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

void TestZervListd::gzipGoesToWhoTakesIt_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("acceptEncoding");
    QTest::addColumn<bool>("gzip");
    for (const char* path : {"/list.txt", "/servers.json"}) {
        // Adds a row for the current path, so each kind of header is tried on both files, 14 rows
        // in all. addRow formats the name, which keeps the rows apart.
        const auto row = [&](const char* name, const QByteArray& header, bool gzip) {
            QTest::addRow("%s %s", path, name) << QByteArray(path) << header << gzip;
        };
        row("no Accept-Encoding", QByteArray(), false);
        row("gzip", "gzip", true);
        // A weight of 0 means "not acceptable" in HTTP, so finding the word gzip in the header is
        // not enough to send it.
        row("gzip;q=0", "gzip;q=0", false);
        row("a list with gzip", "br;q=1.0, gzip;q=0.8, deflate", true);
        row("identity only", "identity", false);
        row("any", "*", true);
        // The star stands for codings that are not named. Here gzip is named with weight 0, which
        // goes before the star even though it comes later in the line.
        row("gzip refused, any taken", "*, gzip;q=0.000", false);
    }
}

// The gzip answer inflates to exactly the plain bytes; it goes only where Accept-Encoding takes
// gzip; both answers say that they depend on Accept-Encoding.
void TestZervListd::gzipGoesToWhoTakesIt() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, acceptEncoding);
    QFETCH(bool, gzip);
    auto server = Emulator("127.44.9.2");
    QVERIFY(server);
    ListdProcess daemon;
    QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));
    QCOMPARE(daemon.Announce("127.44.9.2").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.9.2")), kWaitMs);
    // list.txt and servers.json are waited for separately, as the row may ask for either.
    QTRY_VERIFY_WITH_TIMEOUT(InServersJson(daemon, QStringLiteral("127.44.9.2")), kWaitMs);
    const QByteArray plain = daemon.Get(path).body;
    // Makes sure that the comparison below is made with real content and not between two empty
    // bodies.
    QVERIFY(plain.contains("127.44.9.2"));

    const HttpAnswerForTest answer = GetWithEncoding(daemon, path, acceptEncoding);
    QCOMPARE(answer.status, 200);
    // Expected in the plain answer too: without it a cache could hand a stored gzip body to a
    // client that does not take gzip.
    QCOMPARE(answer.headers.value("vary"), QByteArray("Accept-Encoding"));
    // The length counts the bytes as sent, so for gzip it is the packed size.
    QCOMPARE(answer.headers.value("content-length").toInt(), answer.body.size());
    if (gzip) {
        QCOMPARE(answer.headers.value("content-encoding"), QByteArray("gzip"));
        QCOMPARE(Gunzip(answer.body), plain);
    } else {
        // A plain body must not be labelled with a coding, or the client would try to unpack it.
        QVERIFY(!answer.headers.contains("content-encoding"));
        QCOMPARE(answer.body, plain);
    }
}

void TestZervListd::theClientReadsListAndVersion() {
    auto first = Emulator("127.44.10.1");
    auto second = Emulator("127.44.10.2");
    QVERIFY(first && second);
    ListdProcess daemon;
    QVERIFY(
        daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback"),
                                    QStringLiteral("--newest-version"), QStringLiteral("104")}));
    const HttpAnswerForTest update = daemon.Get("/update.php");
    QCOMPARE(update.status, 200);
    QCOMPARE(ParseVersionNumber(update.body), 104);
    // 104 has to count as newer than the version compiled into the client's code, so it must be
    // raised once ProgramVersion gets there.
    QVERIFY(IsNewerVersion(ParseVersionNumber(update.body)));

    QCOMPARE(daemon.Announce("127.44.10.1").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.10.1")), kWaitMs);
    QCOMPARE(daemon.Announce("127.44.10.2").status, 202);
    QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.10.2")), kWaitMs);
    const HttpAnswerForTest list = daemon.Get("/list.txt");
    QCOMPARE(list.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    const QStringList lines = OnlineListLines(list.body);
    QCOMPARE(lines.size(), 2);
    // Each line must be a bare IPv4 address, with no port or other text, to be read by the
    // client's address parser.
    for (const QString& line : lines) {
        QVERIFY(ParseIPv4(line));
    }
    // Most recently seen first: both are asked again every second, so either may lead; each
    // line is one host, no blank line between.
    QVERIFY(list.body.endsWith("\r\n"));
    QVERIFY(!list.body.contains("\r\n\r\n"));
}

void TestZervListd::aKilledDaemonKeepsItsHosts() {
    auto first = Emulator("127.44.11.1");
    auto second = Emulator("127.44.11.2");
    QVERIFY(first && second);
    // Belongs to the test and not to a daemon, so the data outlives the killed process and is
    // there for the second one.
    QTemporaryDir data;
    {
        ListdProcess daemon(data.path());
        QVERIFY(daemon.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));
        QCOMPARE(daemon.Announce("127.44.11.1").status, 202);
        QCOMPARE(daemon.Announce("127.44.11.2").status, 202);
        // Both hosts must be listed before the kill; otherwise a missing host later on could just
        // mean that it was never stored.
        QTRY_VERIFY_WITH_TIMEOUT(IsListed(daemon, QStringLiteral("127.44.11.1")) &&
                                     IsListed(daemon, QStringLiteral("127.44.11.2")),
                                 kWaitMs);
        // Killed while it keeps asking both every second.
        daemon.KillHard();
    }
    {
        // The block ends the life of `db` and `check` before removeDatabase is called: Qt requires
        // that no database or query object still uses a connection when it is removed.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QDir(data.path()).filePath(QStringLiteral("listd.sqlite")));
        QVERIFY(db.open());
        QSqlQuery check(db);
        // SQLite answers with the single row "ok" when it finds no damage. The kill may have
        // struck in the middle of a write, so this shows that the file survived it.
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(check.exec(QStringLiteral("SELECT COUNT(*) FROM hosts")) && check.next());
        QCOMPARE(check.value(0).toInt(), 2);
        check.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Both servers are gone before the restart, so the hosts listed below can come only from the
    // stored data and not from fresh answers.
    first.reset();
    second.reset();
    ListdProcess again(data.path());
    QVERIFY(again.Start(kQuickConfig, {QStringLiteral("--allow-loopback")}));
    // Read once and without waiting: the stored hosts have to be in the list as soon as the daemon
    // has started, not after a first round of checks.
    QStringList listed = ListedAddresses(again);
    // Either host may have been seen last, so the order is taken out of the comparison.
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("127.44.11.1"), QStringLiteral("127.44.11.2")}));
}

void TestZervListd::badSettingsStopTheStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    // Exit status 2 goes with settings that are wrong in themselves, status 1 in the last row with
    // valid settings that fail when they are put to use.
    QTest::newRow("no listen address") << QStringList{QStringLiteral("--data"), QStringLiteral("d")}
                                       << 2 << QByteArray("no listen address");
    QTest::newRow("a name to listen on")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("localhost:80"),
                       QStringLiteral("--data"), QStringLiteral("d")}
        << 2 << QByteArray("--listen: not an IPv4 ADDRESS:PORT");
    // Gives no listen address either, yet the message is about the version: a malformed value is
    // reported before a missing one.
    QTest::newRow("bad version") << QStringList{QStringLiteral("--newest-version"),
                                                QStringLiteral("1.0.4")}
                                 << 2 << QByteArray("--newest-version: not a number");
    QTest::newRow("missing file") << QStringList{QStringLiteral("--config"),
                                                 QStringLiteral("/nonexistent/listd.ini")}
                                  << 2 << QByteArray("/nonexistent/listd.ini");
    QTest::newRow("address not on this machine")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("192.0.2.1:18999"),
                       QStringLiteral("--data"), QStringLiteral("d")}
        << 1 << QByteArray("cannot listen on 192.0.2.1:18999");
}

void TestZervListd::badSettingsStopTheStart() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    QProcess process;
    // The rows give the data folder as the relative name "d"; from here it falls inside the
    // temporary folder and is removed with it.
    process.setWorkingDirectory(dir.path());
    // ZERV_LISTD_PATH has to be defined by the build as a string literal, since QStringLiteral
    // takes nothing else.
    process.start(QStringLiteral(ZERV_LISTD_PATH), arguments);
    // Also fails when the program accepts the settings and keeps running, which is the very thing
    // these rows rule out.
    QVERIFY(process.waitForFinished(10000));
    // Checked before the exit code, which means something only if the process ended by itself and
    // did not crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    const QByteArray log = process.readAllStandardError();
    QVERIFY2(log.contains(said), log.constData());
    // The very first output on standard error is the program's own message with its name in front,
    // with no library warning before it.
    QVERIFY(log.startsWith("zerv-listd: "));
}

QTEST_MAIN(TestZervListd)
#include "tst_zerv_listd.moc"
