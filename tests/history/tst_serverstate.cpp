// Whether a server answers: online when it answered the latest pass that asked its address,
// offline from the first pass after its last sighting that asked and got no answer, not checked
// when no pass asked it for five minutes. Also a file of the first layout, which kept no queried
// addresses, read as it is and brought up to date by the writer.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "history/historyreader.h"
#include "history/historywriter.h"

namespace {

// The offsets in the scripts and the literals in the first-layout SQL below both count from this
// moment. It lies 800 seconds into hour 472222 (1700000000 / 3600, rounded down), so the largest
// offset used, 1000, is still in that hour.
constexpr qint64 kStart = 1'700'000'000;
// The first-layout test writes this address into its SQL in decimal, as 167772161, and kOther as
// 167772162. Change them together.
constexpr quint32 kServer = 0x0A000001;
constexpr quint32 kOther = 0x0A000002;  // answers every pass, so every pass has a sighting

// One pass of the script "<offset>:<what>", what being "seen" (kServer answered), "silent"
// (asked, no answer) or "other" (kServer not asked).
PassRecord ScriptedPass(const QString& step) {
    // "60:silent" gives time kStart + 60, a sighting of kOther alone, and both addresses in
    // queried. Any word but "seen" and "other" acts as "silent", so a misspelt step goes unnoticed
    // here.
    const QStringList parts = step.split(u':');
    PassRecord pass;
    pass.time = kStart + parts[0].toLongLong();
    pass.sightings.push_back(Sighting{
        {kOther, QStringLiteral("Other"), QStringLiteral("DM"), QStringLiteral("Canyon"), 1, 8},
        10});
    pass.queried.push_back(kOther);
    if (parts[1] == QStringLiteral("seen")) {
        pass.sightings.push_back(Sighting{{kServer, QStringLiteral("Server"), QStringLiteral("DM"),
                                           QStringLiteral("Canyon"), 3, 8},
                                          20});
    }
    if (parts[1] != QStringLiteral("other")) {
        pass.queried.push_back(kServer);
    }
    pass.hostsQueried = int(pass.queried.size());
    return pass;
}

// An address the reader doesn't list gives a default summary rather than a failure, so callers
// should check something that a default would not satisfy.
ServerSummary SummaryOf(HistoryReader& reader, quint32 address, qint64 now) {
    for (const ServerSummary& server : reader.Servers(0, now)) {
        if (server.server.address == address) {
            return server;
        }
    }
    return {};
}

}  // namespace

class TestServerState : public QObject {
    Q_OBJECT

private slots:
    void stateFollowsTheLatestPassThatAsked_data() {
        QTest::addColumn<QStringList>("passes");  // in the order they are handed over
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("lastAsked");
        QTest::addColumn<qint64>("offlineSince");  // -1: none
        // Turns a row's offsets into absolute times. -1 stands for none because 0 is a valid
        // offset: it becomes a plain 0, while 0 would become kStart. The state travels as an int,
        // so the enum needs no meta-type for the column.
        const auto row = [](const char* name, const QStringList& passes, qint64 now,
                            ServerState state, qint64 lastAsked, qint64 offlineSince) {
            QTest::newRow(name) << passes << now << int(state) << kStart + lastAsked
                                << (offlineSince < 0 ? 0 : kStart + offlineSince);
        };
        row("answered the latest pass", {"0:seen", "60:seen"}, 90, ServerState::Online, 60, -1);
        row("silent since the first silent pass", {"0:seen", "60:silent", "120:silent"}, 150,
            ServerState::Offline, 120, 60);
        row("back after being silent", {"0:seen", "60:silent", "120:seen"}, 150,
            ServerState::Online, 120, -1);
        // The sighting at 120 ends the first silence, so the new one starts at 180 and not at 60.
        row("silent again after coming back", {"0:seen", "60:silent", "120:seen", "180:silent"},
            200, ServerState::Offline, 180, 180);
        row("not asked by the latest passes, within five minutes", {"0:seen", "60:other"}, 200,
            ServerState::Online, 0, -1);
        // The pass at 400 is recent but did not ask kServer, so its last ask stays at 0, 400
        // seconds ago.
        row("not asked for five minutes", {"0:seen", "60:other", "400:other"}, 400,
            ServerState::NotChecked, 0, -1);
        // An ask 940 seconds old outweighs the silence at 60: the state is not checked, and no
        // offline time is given.
        row("silent, then not asked", {"0:seen", "60:silent", "100:other"}, 1000,
            ServerState::NotChecked, 60, -1);
        // The limit is inclusive: 300 seconds after the ask the answer still counts.
        row("exactly five minutes since the last ask", {"0:seen"}, 300, ServerState::Online, 0, -1);
        // The sighting at 60 arrives last but is older than the silent pass at 120, so order goes
        // by pass time and not by order of arrival.
        row("a pass handed over late does not undo a newer one",
            {"0:seen", "120:silent", "60:seen"}, 150, ServerState::Offline, 120, 120);
    }

    void stateFollowsTheLatestPassThatAsked() {
        QFETCH(QStringList, passes);
        QFETCH(qint64, now);
        QFETCH(int, state);
        QFETCH(qint64, lastAsked);
        QFETCH(qint64, offlineSince);
        // Each row gets a new, empty directory. It is declared before the reader, so it is
        // destroyed, and its files deleted, only after the reader is gone.
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        {
            // The inner scope destroys the writer before a reader opens the same file.
            HistoryWriter writer(path);
            for (const QString& step : passes) {
                writer.Record(ScriptedPass(step));
            }
        }
        HistoryReader reader(path);
        const ServerSummary server = SummaryOf(reader, kServer, kStart + now);
        // Catches a server missing from the list, before the fields of a default summary are
        // compared.
        QCOMPARE(server.server.address, kServer);
        QCOMPARE(int(server.state), state);
        QCOMPARE(server.lastAsked, lastAsked);
        QCOMPARE(server.offlineSince, offlineSince);
        // The other server answered every pass.
        qint64 latest = 0;
        // The maximum is needed because passes may be out of order: for "0:seen", "120:silent",
        // "60:seen" the latest is 120, not the last one handed over.
        for (const QString& step : passes) {
            latest = std::max(latest, ScriptedPass(step).time);
        }
        const ServerSummary other = SummaryOf(reader, kOther, kStart + now);
        QCOMPARE(other.lastAsked, latest);
        // Strictly greater, to match the inclusive limit. With the last pass at 100 and now at
        // 1000, even kOther is not checked.
        QCOMPARE(int(other.state),
                 int(kStart + now - latest > kCheckedWithinSeconds ? ServerState::NotChecked
                                                                   : ServerState::Online));
    }

    // Addresses that never answered are asked too, but leave nothing in the history.
    void addressesThatNeverAnsweredLeaveNoServer() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        {
            HistoryWriter writer(path);
            PassRecord pass = ScriptedPass(QStringLiteral("0:seen"));
            // These addresses start at 0x0B000000, clear of kServer and kOther, so the two servers
            // expected below are exactly the ones sighted.
            for (quint32 i = 0; i < 100; ++i) {
                pass.queried.push_back(0x0B000000 + i);
            }
            writer.Record(pass);
        }
        HistoryConnection connection(path, HistoryAccess::ReadOnly);
        QSqlQuery count(connection.Database());
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM servers")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    // A file of the first layout: readers take its servers as asked at their last sighting,
    // without changing it; the first writer brings it up to date, and from then on its passes'
    // queried addresses count.
    void aFileOfTheFirstLayout() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.sqlite"));
        {
            // A named connection leaves Qt's default one alone. The scope matters: db and q must
            // be gone before removeDatabase, or Qt warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "v1");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // One statement per exec, as the SQLite driver refuses several at once. Pass 1 saw
            // both servers, pass 2 at 60 only the second, which is also the favourite.
            for (const char* sql :
                 {"PRAGMA journal_mode=WAL",
                  "CREATE TABLE passes (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, hosts "
                  "INTEGER NOT NULL)",
                  "CREATE INDEX passes_time ON passes (time)",
                  "CREATE TABLE servers (id INTEGER PRIMARY KEY, address INTEGER NOT NULL UNIQUE, "
                  "favourite INTEGER NOT NULL DEFAULT 0)",
                  "CREATE TABLE names (id INTEGER PRIMARY KEY, name TEXT NOT NULL, mode TEXT NOT "
                  "NULL, level TEXT NOT NULL, UNIQUE (name, mode, level))",
                  "CREATE TABLE sightings (pass INTEGER NOT NULL, server INTEGER NOT NULL, name "
                  "INTEGER NOT NULL, players INTEGER NOT NULL, max INTEGER NOT NULL, ping INTEGER "
                  "NOT NULL, PRIMARY KEY (pass, server)) WITHOUT ROWID",
                  "CREATE INDEX sightings_server ON sightings (server, pass)",
                  "CREATE TABLE hourly (hour INTEGER NOT NULL, server INTEGER NOT NULL, passes "
                  "INTEGER NOT NULL, players INTEGER NOT NULL, peak INTEGER NOT NULL, PRIMARY KEY "
                  "(hour, server)) WITHOUT ROWID",
                  "CREATE INDEX hourly_server ON hourly (server, hour)",
                  "INSERT INTO passes VALUES (1, 1700000000, 2), (2, 1700000060, 2)",
                  "INSERT INTO servers VALUES (1, 167772161, 0), (2, 167772162, 1)",
                  "INSERT INTO names VALUES (1, 'Server', 'DM', 'Canyon')",
                  "INSERT INTO sightings VALUES (1, 1, 1, 3, 8, 20), (1, 2, 1, 1, 8, 10), "
                  "(2, 2, 1, 1, 8, 10)",
                  "INSERT INTO hourly VALUES (472222, 1, 1, 3, 3), (472222, 2, 2, 2, 1)",
                  "PRAGMA user_version=1"}) {
                QVERIFY2(q.exec(QString::fromLatin1(sql)), sql);
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase("v1");
        {
            HistoryReader reader(path);
            const ServerSummary server = SummaryOf(reader, kServer, kStart + 100);
            // Pass 2 did not see kServer, but the file can't tell whether it asked, so the last
            // ask stays at the sighting and the server is not offline.
            QCOMPARE(server.lastAsked, kStart);
            QCOMPARE(int(server.state), int(ServerState::Online));
            QCOMPARE(SummaryOf(reader, kOther, kStart + 100).lastAsked, kStart + 60);
        }
        {
            // Must come before the writer below, which raises the version.
            HistoryConnection readOnly(path, HistoryAccess::ReadOnly);
            QCOMPARE(readOnly.SchemaVersion(), 1);
        }
        {
            HistoryWriter writer(path);
            writer.Record(ScriptedPass(QStringLiteral("120:silent")));
        }
        HistoryReader reader(path);
        const ServerSummary server = SummaryOf(reader, kServer, kStart + 150);
        QCOMPARE(int(server.state), int(ServerState::Offline));
        // Offline from 120 and not from 60, since the old pass at 60 holds no record of having
        // asked.
        QCOMPARE(server.offlineSince, kStart + 120);
        // The old sighting and the favourite both survive the update, and the silent pass adds no
        // sighting.
        QCOMPARE(server.passesSeen, 1);
        QCOMPARE(reader.Favourites(), std::vector<quint32>{kOther});
        HistoryConnection updated(path, HistoryAccess::ReadOnly);
        QCOMPARE(updated.SchemaVersion(), kHistorySchemaVersion);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include has to follow
// the class, as Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestServerState)
#include "tst_serverstate.moc"
