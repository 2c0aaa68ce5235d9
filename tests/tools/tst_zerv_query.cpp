// zerv-query's line output: texts from a server can neither drive the terminal nor forge lines or
// columns. The built program is run against emulated servers on their own loopback addresses.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "app/scanviewmodel.h"
#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "history/historywriter.h"
#include "scan/hostlist.h"
#include "scan/query.h"
#include "scan/scanner.h"
#include "tests/support/httptestserver.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testfiles.h"
#include "tools/emulator/serveremulator.h"

namespace {

// Only an upper bound for a hung program: the longest --wait given below is 3000 ms.
constexpr int kProgramTimeoutMs = 30000;

// What zerv-query printed, and how it ended.
struct QueryRun {
    // Kept as raw bytes, so that the checks for control bytes see what was really written, before
    // any decoding.
    QByteArray out;
    QByteArray err;
    // Stays -1 when RunQuery returns early, so a comparison with a real exit status fails instead
    // of passing by chance.
    int exitCode = -1;
};

// Runs zerv-query with `arguments` while this test's event loop keeps the emulators answering.
void RunQuery(const QStringList& arguments, QueryRun& run,
              const QString& program = QStringLiteral(ZERV_QUERY_PATH)) {
    QProcess process;
    process.start(program, arguments);
    // A failed check returns from this helper only, not from the test that called it; callers
    // therefore ask QTest::currentTestFailed() before they use `run`.
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // QTRY_VERIFY runs the event loop while it waits. QProcess::waitForFinished would block it,
    // and the emulators, which live in this thread, could not reply.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, kProgramTimeoutMs);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitCode();
}

// Fails unless `out` is one line per server: each ended by LF, six tab-separated fields, and
// no other control byte (C0, DEL, or C1 once decoded) anywhere.
void CheckOneLinePerServer(const QByteArray& out, qsizetype servers) {
    // The count and the closing LF together make the split below give exactly `servers` lines:
    // "a\nb\n" loses its last byte and splits into "a" and "b".
    QCOMPARE(out.count('\n'), servers);
    QVERIFY(out.endsWith('\n'));
    for (const QByteArray& line : out.chopped(1).split('\n')) {
        QCOMPARE(line.count('\t'), 5);
        for (const char byte : line) {
            // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would fail the
            // comparison with 0x20.
            const auto c = static_cast<unsigned char>(byte);
            QVERIFY2(c == '\t' || (c >= 0x20 && c != 0x7F),
                     qPrintable(QStringLiteral("control byte 0x%1").arg(c, 2, 16, QChar(u'0'))));
        }
        // C1 controls can only be looked for after decoding: the bytes 0x80 to 0x9F also occur
        // inside valid UTF-8, as 0x82 does in the euro sign (E2 82 AC).
        for (const QChar c : QString::fromUtf8(line)) {
            QVERIFY2(c.unicode() < 0x80 || c.unicode() > 0x9F, "C1 control character");
        }
    }
}

}  // namespace

class TestZervQuery : public QObject {
    Q_OBJECT

    // Every run of zerv-query gets a configuration folder of its own, so the user's saved host
    // list and settings are never read.
    std::unique_ptr<TempConfigHome> config_;

private slots:
    // Qt Test calls init before each data row and cleanup after it, also after a failed one, so no
    // row sees the history or settings another row left.
    void init() { config_ = std::make_unique<TempConfigHome>(); }
    void cleanup() { config_.reset(); }

    void escapesServerTexts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownMode");
        QTest::addColumn<QString>("shownLevel");
        // Only the ESC at the start and the BEL at the end are replaced; the printable text
        // between them stays as it is.
        QTest::newRow("clipboard write in the name") << "127.61.0.1"
                                                     << "\x1b]52;c;aGk=\x07"
                                                     << "Dogfight"
                                                     << "Canyon"
                                                     << "\\x1b]52;c;aGk=\\x07"
                                                     << "Dogfight"
                                                     << "Canyon";
        QTest::newRow("screen clear in the mode") << "127.61.0.2"
                                                  << "Server"
                                                  << "\x1b[2J\x1b[H"
                                                  << "Canyon"
                                                  << "Server"
                                                  << "\\x1b[2J\\x1b[H"
                                                  << "Canyon";
        QTest::newRow("forged line and column in the level") << "127.61.0.3"
                                                             << "Server"
                                                             << "Dogfight"
                                                             << "x\n10.0.0.1\tEvil"
                                                             << "Server"
                                                             << "Dogfight"
                                                             << "x\\n10.0.0.1\\tEvil";
        // A raw CR would move the cursor back to the line's start, where the text after it covers
        // the address.
        QTest::newRow("CR back to the line start") << "127.61.0.4"
                                                   << "ok\rEVIL"
                                                   << "Dogfight"
                                                   << "Canyon"
                                                   << "ok\\rEVIL"
                                                   << "Dogfight"
                                                   << "Canyon";
        // Byte 0x9B, the 8-bit CSI in Latin-1, is a harmless letter in the game's code page.
        QTest::newRow("byte 0x9B, DEL and a backslash")
            << "127.61.0.5" << QStringLiteral("\u203a2J a\u007f\\b") << "Dogfight"
            << "Canyon" << QStringLiteral("\u203a2J a\\x7f\\\\b") << "Dogfight"
            << "Canyon";
        // Placeholders in all three texts, with numbers up to %7, show a line built by repeated
        // substitution wherever in the line it happens.
        QTest::newRow("percent signs stay text") << "127.61.0.6"
                                                 << "%1 %2 100%"
                                                 << "%7"
                                                 << "%5/%6"
                                                 << "%1 %2 100%"
                                                 << "%7"
                                                 << "%5/%6";
        QTest::newRow("Latin-1 letters stay")
            << "127.61.0.7" << QStringLiteral("Caf\u00e9 \u00e0 l'\u00e9t\u00e9") << "Dogfight"
            << "Canyon" << QStringLiteral("Caf\u00e9 \u00e0 l'\u00e9t\u00e9") << "Dogfight"
            << "Canyon";
        // In Windows-1252 these are bytes from 0x80 to 0x9F (the euro sign is 0x80, the apostrophe
        // 0x92). Decoded as Latin-1 they would be C1 controls and come out escaped.
        QTest::newRow("Windows-1252 letters stay")
            << "127.61.0.8" << QStringLiteral("Bob\u2019s \u2013 5\u20ac\u2122") << "Dogfight"
            << "Canyon" << QStringLiteral("Bob\u2019s \u2013 5\u20ac\u2122") << "Dogfight"
            << "Canyon";
    }

    // Each text field is printed with its control characters escaped, the other fields as they
    // are: one line, six fields.
    void escapesServerTexts() {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, mode);
        QFETCH(QString, level);
        ServerEmulator server;
        // The emulator has to listen before the program starts, or the query would reach an
        // address where nobody answers.
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{name, mode, level, 3, 8});

        QueryRun run;
        RunQuery({QStringLiteral("--wait"), QStringLiteral("3000"), address}, run);
        // RunQuery reports its failures by returning early, so without this the checks below would
        // go on with empty output and bury the real cause.
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QCOMPARE(run.exitCode, 0);
        CheckOneLinePerServer(run.out, 1);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QStringList fields = QString::fromUtf8(run.out.chopped(1)).split(u'\t');
        // Checked before the fields are used: with fewer than six, the indexes below would run
        // past the end of the list.
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[0], address);
        QCOMPARE(fields[4], QStringLiteral("3/8"));
        // QTEST compares with the named column of the current data row, so the expected texts need
        // no QFETCH.
        QTEST(fields[1], "shownName");
        QTEST(fields[2], "shownMode");
        QTEST(fields[3], "shownLevel");
        // The ping differs from run to run, so only its form is checked: digits, a space and "ms".
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ ms$")).match(fields[5]).hasMatch(),
                 qPrintable(fields[5]));
    }

    // Several hostile servers in one pass: still exactly one line for each.
    void oneLinePerServer() {
        const QStringList addresses{"127.61.0.101", "127.61.0.102", "127.61.0.103"};
        std::vector<std::unique_ptr<ServerEmulator>> servers;
        for (const QString& address : addresses) {
            auto server = std::make_unique<ServerEmulator>();
            QVERIFY2(server->Listen(QHostAddress(address)), qPrintable(server->ErrorText()));
            // Each server's texts hold six LFs: three in the name, two in the mode, one in the
            // level. Unescaped, three servers would give 3 * 7 = 21 line ends where three are
            // expected.
            server->SetContent(
                ReplyContent{"a\nb\nc\r\n\x1b]0;title\x07", "\n\n\x1b[2J", "\x1b[31m\t\n", 1, 8});
            // The vector keeps the emulators alive until the test ends; one destroyed at the end
            // of its loop turn could not answer the run below.
            servers.push_back(std::move(server));
        }
        QueryRun run;
        RunQuery(QStringList{QStringLiteral("--wait"), QStringLiteral("3000")} + addresses, run);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(run.exitCode, 0);
        CheckOneLinePerServer(run.out, addresses.size());
        if (QTest::currentTestFailed()) {
            return;
        }
        QStringList seen;
        for (const QByteArray& line : run.out.chopped(1).split('\n')) {
            seen.append(QString::fromUtf8(line.left(line.indexOf('\t'))));
        }
        // Servers may answer in any order. `addresses` is written in sorted order, so sorting what
        // was seen is enough to compare the two.
        seen.sort();
        QCOMPARE(seen, addresses);
    }

    // --online-list fetches the hosts from the update host of the settings file, or from
    // --update-host, and queries them; without any update host, or when the list cannot be
    // fetched, nothing is queried and the exit status is 2.
    void onlineList_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("giveUpdateHost");
        QTest::addColumn<bool>("listServed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // %1 stands for the host and port of the test's own web server, known only once that is
        // listening; onlineList fills it in.
        QTest::newRow("update host from the settings file")
            << QByteArray("[settings]\r\nupdatehost=%1\r\n") << false << true << 0 << "";
        // Names under .invalid never resolve, so exit status 0 is possible only if the host from
        // the command line was the one asked.
        QTest::newRow("--update-host wins over the settings")
            << QByteArray("[settings]\r\nupdatehost=unused.invalid\r\n") << true << true << 0 << "";
        // The settings file exists but has no updatehost line; the message has to show the user
        // which line to add.
        QTest::newRow("no update host anywhere") << QByteArray("[settings]\r\nautocheck=1\r\n")
                                                 << false << true << 2 << "updatehost=HOST[:PORT]";
        // The web server accepts the connection and closes it without a reply: an update host is
        // known, yet no list comes.
        QTest::newRow("list server closes at once")
            << QByteArray("[settings]\r\nupdatehost=%1\r\n") << false << false << 2
            << "Connection Closed Gracefully.";
    }

    // Runs the whole chain: the settings file or the argument names the web server, its list names
    // the emulator, and the emulator's reply becomes the printed line.
    void onlineList() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, giveUpdateHost);
        QFETCH(bool, listServed);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const QString address = QStringLiteral("127.61.1.1");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Listed", "DM", "Canyon", 2, 8});
        HttpTestServer web;
        QVERIFY(web.IsListening());
        const QByteArray body = address.toLatin1() + "\r\n";
        // The answer is queued before the program runs, since the request arrives while RunQuery
        // is waiting.
        web.Enqueue(listServed ? HttpTestServer::Reply(OkResponse(body))
                               : HttpTestServer::CloseAtOnce());
        TempConfigHome config;
        WriteFile(config.AppFolder() + "/qulnsettings.ini",
                  QString::fromLatin1(settings).arg(web.HostAndPort()).toLatin1());

        QStringList arguments{QStringLiteral("--online-list")};
        if (giveUpdateHost) {
            arguments << QStringLiteral("--update-host") << web.HostAndPort();
        }
        QueryRun run;
        RunQuery(arguments, run);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(run.err).contains(error), run.err.constData());
        if (exitCode == 0) {
            // The comparison stops at the tab after the player count, because the ping that
            // follows varies.
            QVERIFY2(run.out.startsWith(address.toLatin1() + "\tListed\tDM\tCanyon\t2/8\t"),
                     run.out.constData());
            // One run asks once, and for this path; a repeated request would show here.
            QCOMPARE(web.Requests().size(), 1);
            QVERIFY(web.Requests().first().startsWith("GET /list.txt HTTP/1.1\r\n"));
        } else {
            // On failure stdout stays empty, so a script reading it never takes an error text for
            // a server.
            QCOMPARE(run.out, QByteArray());
        }
    }

    // Each host that could not be asked is named on stderr, one plain line each (control
    // characters escaped); the servers that answered are listed all the same.
    void namesEachHostItCouldNotQuery() {
        const QString address = QStringLiteral("127.61.2.1");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Up", "DM", "Canyon", 1, 8});
        QueryRun run;
        // The failing hosts stand on both sides of the good one, so a scan that gives up at the
        // first failure would not list the server.
        RunQuery({QStringLiteral("--wait"), QStringLiteral("3000"), QStringLiteral("gone.invalid"),
                  address, QStringLiteral("esc\x1b[2J.invalid")},
                 run);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Hosts that fail do not change the exit status as long as the pass itself ran.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(address.toLatin1() + "\tUp\t"), run.out.constData());
        const QList<QByteArray> lines = run.err.split('\n');
        QCOMPARE(lines.size(), 3);  // two lines and the end of the last
        // The two messages are expected in the order of the command line; the reason after the
        // colon is left open.
        QVERIFY2(lines[0].startsWith("zerv-query: gone.invalid: "), run.err.constData());
        QVERIFY2(lines[1].startsWith("zerv-query: esc\\x1b[2J.invalid: "), run.err.constData());
        QVERIFY(lines[2].isEmpty());
        // Covers the whole of stderr, so the reason after the host name may not carry a raw ESC
        // either.
        QVERIFY(!run.err.contains('\x1b'));
    }

    // Without hosts on the command line, --hosts or --online-list, the saved host list is
    // scanned, read as the window reads it; without one, nothing is and the status is 2.
    void scansTheSavedHostList_data() {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<int>("exitCode");
        // The same host on two lines, after a blank one, must give one line of output: duplicates
        // are dropped before the query.
        QTest::newRow("saved list") << QByteArray("\r\n127.61.2.11\r\n127.61.2.11\r\n") << 0;
        // An empty value means that no file is written at all, unlike the row below, where the
        // file exists but names no host.
        QTest::newRow("no saved list") << QByteArray() << 2;
        // A list that is there but blank ends with 1, not with the 2 of a missing list, so callers
        // can tell the two apart.
        QTest::newRow("blank saved list") << QByteArray("\r\n  \r\n") << 1;
    }

    void scansTheSavedHostList() {
        QFETCH(QByteArray, saved);
        QFETCH(int, exitCode);
        const QString address = QStringLiteral("127.61.2.11");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Saved", "DM", "Canyon", 1, 8});
        TempConfigHome config;
        if (!saved.isEmpty()) {
            WriteFile(config.AppFolder() + "/savedips.ini", saved);
        }
        QueryRun run;
        RunQuery({QStringLiteral("--wait"), QStringLiteral("2000")}, run);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            CheckOneLinePerServer(run.out, 1);
            QVERIFY2(run.out.startsWith(address.toLatin1() + "\tSaved\t"), run.out.constData());
        } else {
            QCOMPARE(run.out, QByteArray());
        }
        // Only the missing list has to be named on stderr; for the blank one just the status and
        // the empty output are checked.
        if (exitCode == 2) {
            QVERIFY2(run.err.contains("savedips.ini"), run.err.constData());
        }
    }

    // A host file longer than the window's limit is read whole: the server on its last line
    // answers.
    void aHostFileOfAnyLength() {
        const QString address = QStringLiteral("127.61.2.21");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Last", "DM", "Canyon", 1, 8});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hosts.txt"));
        // kMaxHostLines blank lines put the address on line kMaxHostLines + 1. A reader that stops
        // at the limit would find no host at all, and the blank lines themselves cost no queries.
        WriteFile(path, QByteArray("\r\n").repeated(kMaxHostLines) + address.toLatin1() + "\r\n");
        QueryRun run;
        RunQuery(
            {QStringLiteral("--wait"), QStringLiteral("3000"), QStringLiteral("--hosts"), path},
            run);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QCOMPARE(run.exitCode, 0);
        CheckOneLinePerServer(run.out, 1);
    }

    // zerv-query starts zerv-fetch for --online-list from its own folder or from where the
    // package installs it; without it, it says where it looked, and nothing is queried.
    void findsItsFetchHelper_data() {
        QTest::addColumn<QString>("fetchFolder");  // relative to zerv-query's; empty: none
        QTest::newRow("beside it") << ".";
        QTest::newRow("where the package puts it") << QStringLiteral(QUELLIN_FETCH_DIR);
        QTest::newRow("nowhere") << "";
    }

    // Builds a small installation in a temporary folder: a copy of zerv-query in bin, and
    // zerv-fetch in the folder the row names, or nowhere.
    void findsItsFetchHelper() {
        QFETCH(QString, fetchFolder);
        const QString address = QStringLiteral("127.61.1.21");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Fetched", "DM", "Canyon", 2, 8});
        HttpTestServer web;
        QVERIFY(web.IsListening());
        web.Enqueue(HttpTestServer::Reply(OkResponse(address.toLatin1() + "\n")));
        TempConfigHome config;

        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString query = bin + u'/' + QFileInfo(QStringLiteral(ZERV_QUERY_PATH)).fileName();
        // The copy is run rather than the built program, so a zerv-fetch lying beside the built
        // one is not found by its own folder and the "nowhere" row means what it says.
        QVERIFY(QFile::copy(QStringLiteral(ZERV_QUERY_PATH), query));
        if (!fetchFolder.isEmpty()) {
            // The row's folder is relative to bin; cleanPath resolves the dots, so "bin/." becomes
            // "bin" and mkpath gets a plain path.
            const QString folder = QDir::cleanPath(bin + u'/' + fetchFolder);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(
                QFile::copy(QStringLiteral(ZERV_FETCH_PATH),
                            folder + u'/' + QFileInfo(QStringLiteral(ZERV_FETCH_PATH)).fileName()));
        }
        QueryRun run;
        RunQuery(
            {QStringLiteral("--online-list"), QStringLiteral("--update-host"), web.HostAndPort()},
            run, query);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (fetchFolder.isEmpty()) {
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("needs zerv-fetch"), run.err.constData());
            // No request reached the web server, although a list was queued for it: zerv-query did
            // not fetch it in some other way.
            QCOMPARE(web.Requests().size(), 0);
            return;
        }
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(address.toLatin1() + "\tFetched\t"), run.out.constData());
    }

    // --record keeps the pass in the history, or says why it could not and ends with status 3;
    // the servers found are listed either way.
    void recordSaysWhenThePassIsNotKept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("kept") << "kept" << 0;
        QTest::newRow("the history is a folder") << "folder" << 3;
        QTest::newRow("the history is not a database") << "garbage" << 3;
        QTest::newRow("the data folder is read-only") << "readonly" << 3;
        QTest::newRow("locked by another writer") << "locked" << 3;
    }

    // Prepares the history's place so that writing succeeds or fails as the row says, runs one
    // recorded pass, and undoes the preparation before any check can return.
    void recordSaysWhenThePassIsNotKept() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        const QString address = QStringLiteral("127.61.3.1");
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(address)), qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Kept", "DM", "Canyon", 2, 8});
        const QString folder = config_->Path() + QStringLiteral("/data/Quellin");
        const QString path = folder + QStringLiteral("/history.sqlite");
        // The data folder is made beforehand, since the rows put something at the history's path
        // or take rights away from the folder.
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<HistoryConnection> lockHolder;
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("garbage")) {
            // A SQLite file starts with a fixed header text; a file of nothing but "x" has none
            // and cannot be opened as a database.
            WriteFile(path, QByteArray(8192, 'x'));
        } else if (kind == QStringLiteral("readonly")) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            // Removing the write permission does not bind root. Creating a file shows whether it
            // holds for this user; if it does not, the expected failure cannot happen and the row
            // is skipped.
            QFile probe(folder + QStringLiteral("/probe"));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                // Given back before QSKIP, which returns from the test at once and would leave the
                // folder read-only.
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("This user may write any file (root): nothing is read-only to it");
            }
        } else if (kind == QStringLiteral("locked")) {
            { HistoryWriter writer(path); }
            // The writer above is closed again at the end of its own block, so it cannot stand in
            // the way of the exclusive lock taken here.
            lockHolder = std::make_unique<HistoryConnection>(path);
            // The transaction is left open on purpose: its lock lasts as long as `lockHolder`
            // does, which is the whole run of zerv-query.
            Execute(*lockHolder, QStringLiteral("BEGIN EXCLUSIVE"));
        }
        QueryRun run;
        RunQuery(
            {QStringLiteral("--record"), QStringLiteral("--wait"), QStringLiteral("1000"), address},
            run);
        // Comes before the check for failure below, so the folder can be written to and removed
        // again even when the run failed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Destroying the connection ends its open transaction and with it the lock.
        lockHolder.reset();
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(run.exitCode, exitCode);
        // Checked for every row, before the split into kept and not kept: a history that fails
        // must not cost the user the list.
        CheckOneLinePerServer(run.out, 1);
        if (exitCode == 0) {
            QVERIFY2(run.err.isEmpty(), run.err.constData());
            HistoryReader reader(path);
            QCOMPARE(reader.PassCount(), 1);
            return;
        }
        // trimmed() drops the last LF; without it the split would give a second, empty entry and
        // the count of one would fail.
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("zerv-query: the pass could not be kept in the history: "
                                     "History database "),
                 run.err.constData());
        QVERIFY2(lines[0].contains("history.sqlite"), run.err.constData());
    }

    // A pass of zerv-query --record counts its hosts as the window's pass over the same list
    // counts them (the lines the pass queries, once blank lines and duplicates are gone), so
    // the history's host count means one thing whoever wrote the pass.
    void recordCountsTheHostsAsTheWindowsPass_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("hosts");
        QTest::newRow("duplicates") << QStringList{"127.61.8.1", "127.61.8.1", "127.61.8.2"} << 2;
        QTest::newRow("duplicates in another letter case")
            << QStringList{"x.invalid", "127.61.8.1", "X.INVALID"} << 2;
        QTest::newRow("blank lines") << QStringList{"", "   ", "127.61.8.1", ""} << 1;
        QTest::newRow("all of them")
            << QStringList{"127.61.8.1", "",           "x.invalid", "X.Invalid",
                           " ",          "127.61.8.2", "127.61.8.1"}
            << 3;
    }

    // Scans the same lines twice, first through the window's classes in this process and then with
    // the program, and expects the same number from both.
    void recordCountsTheHostsAsTheWindowsPass() {
        QFETCH(QStringList, lines);
        QFETCH(int, hosts);
        ServerEmulator server;
        QVERIFY2(server.Listen(QHostAddress(QStringLiteral("127.61.8.1"))),
                 qPrintable(server.ErrorText()));
        server.SetContent(ReplyContent{"Counted", "DM", "Canyon", 1, 8});

        // The window's pass over the list.
        ScanTimings timings;
        // The same 300 ms are given to zerv-query as --wait below, so both passes wait equally
        // long for replies.
        timings.replyWindow = std::chrono::milliseconds(300);
        timings.socketLinger = std::chrono::milliseconds(50);
        Scanner scanner(std::make_shared<SystemResolver>(), std::make_shared<SteadyClock>(),
                        timings);
        ScanViewModel window(scanner, timings.replyWindow);
        // Both start at -1, a count no pass can have, so a signal that never comes is not mistaken
        // for a result.
        int counted = -1;
        int passHosts = -1;
        connect(&scanner, &Scanner::hostsCounted, this, [&counted](int total) { counted = total; });
        connect(&scanner, &Scanner::passCompleted, this,
                [&passHosts](const ScanPass& pass) { passHosts = pass.hostsQueried; });
        QVERIFY(window.RunScan(HostList(lines)));
        // Waits for the completed pass, which also makes sure that the first scan is over before
        // zerv-query asks the same emulator.
        QTRY_COMPARE_WITH_TIMEOUT(passHosts, hosts, 10000);
        QCOMPARE(counted, hosts);

        // zerv-query's pass over the same list, kept in the history.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hosts.txt"));
        // Joined with CR LF and closed by one more, so each empty entry of the row becomes a blank
        // line in the file.
        WriteFile(path, lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        QueryRun run;
        RunQuery({QStringLiteral("--record"), QStringLiteral("--wait"), QStringLiteral("300"),
                  QStringLiteral("--hosts"), path},
                 run);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(run.exitCode, 0);
        // The run used the configuration folder made in init, so this history is new and holds
        // nothing but what the run wrote.
        const QString history = config_->Path() + QStringLiteral("/data/Quellin/history.sqlite");
        HistoryConnection connection(history);
        QSqlQuery query(connection.Database());
        QVERIFY(query.exec(QStringLiteral("SELECT hosts FROM passes")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), hosts);
        // There is no second row: one run with --record keeps one pass.
        QVERIFY(!query.next());
    }

    void helpNamesEveryExitStatus() {
        QueryRun run;
        RunQuery({QStringLiteral("--help")}, run);
        // Needs no currentTestFailed() check before it: if RunQuery returned early, the exit code
        // is still -1 and this fails.
        QCOMPARE(run.exitCode, 0);
        // The leading LF and the two spaces tie the text to the start of a line in the list of
        // exit codes, so a mention elsewhere does not count.
        QVERIFY2(run.out.contains("\n  3  --record: the pass could not be kept in the history"),
                 run.out.constData());
    }

#ifdef Q_OS_LINUX
    // HTTP is zerv-fetch's: zerv-query itself loads no HTTP library.
    void loadsNoHttpLibrary() {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The dynamic loader lists the libraries it would load, and runs nothing.
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZERV_QUERY_PATH), {});
        // Blocking is fine here: the loader only prints its list, so no emulator has to answer
        // meanwhile.
        QVERIFY(process.waitForFinished(kProgramTimeoutMs));
        const QByteArray libraries = process.readAllStandardOutput();
        // Shows first that the listing is real: an empty output would pass the two checks below
        // without proving anything.
        QVERIFY2(libraries.contains("libQt6Network"), libraries.constData());
        QVERIFY2(!libraries.contains("libcurl"), libraries.constData());
        QVERIFY2(!libraries.contains("libssl"), libraries.constData());
    }
#endif
};

// Runs the tests under a QCoreApplication: sockets, processes and timers get their event loop, and
// no display is needed.
QTEST_GUILESS_MAIN(TestZervQuery)
#include "tst_zerv_query.moc"
