// The host store: rounds written and read back, the bound on hosts, players by hour of the
// week, checks due, pruning, and reopening.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "listd/liststore.h"

namespace {

// Monday 14 December 2026, 00:00 UTC.
const qint64 kMonday = QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();

// Only the name and the player count vary between tests; the other fields are fixed because no
// check depends on them.
ServerReply Reply(const QString& name, int players) {
    ServerReply reply;
    reply.ServerName = name;
    reply.GameMode = QStringLiteral("Dogfight");
    reply.Level = QStringLiteral("Canyon");
    reply.Players = players;
    reply.MaxPlayers = 8;
    return reply;
}

}  // namespace

// Each test works on an SQLite file in its own temporary folder, so no hosts carry over from one
// to another. Time comes in only as arguments, counted from kMonday, which keeps the results
// independent of the clock.
class TestListStore : public QObject {
    Q_OBJECT

private slots:
    void aRoundIsWrittenAndReadBack() {
        QTemporaryDir dir;
        ListStore store(dir.filePath(QStringLiteral("s.sqlite")));
        const HostKey a{0x01020304, 19400};
        const HostKey b{0x01020305, 19401};
        RoundResult round;
        round.Replies.push_back({a, kMonday + 10, Reply(QStringLiteral("A"), 1)});
        round.Replies.push_back({b, kMonday + 20, Reply(QStringLiteral("B"), 2)});
        round.Silences.push_back({HostKey{0x09090909, 19400}, kMonday + 20});
        // WriteRound returns the hosts that are new to the store, in the order of their replies.
        // Silence from an unknown host does not add it, so the count stays at 2.
        QCOMPARE(store.WriteRound(round, 100), (std::vector<HostKey>{a, b}));
        QCOMPARE(store.HostCount(), 2);
        QVERIFY(store.Contains(a));
        QVERIFY(!store.Contains(HostKey{0x09090909, 19400}));

        RoundResult later;
        later.Replies.push_back({a, kMonday + 30, Reply(QStringLiteral("A2"), 5)});
        later.Silences.push_back({b, kMonday + 30});
        // Both hosts are known by now, so nothing is reported as new.
        QVERIFY(store.WriteRound(later, 100).empty());
        const std::vector<StoredHost> seen = store.SeenSince(kMonday);
        QCOMPARE(seen.size(), 2U);
        QCOMPARE(seen[0].Key, a);  // most recently seen first
        QCOMPARE(seen[0].Name, QStringLiteral("A2"));
        QCOMPARE(seen[0].Players, 5);
        // A later reply replaces the name and the players but leaves the first sighting alone.
        QCOMPARE(seen[0].FirstSeen, kMonday + 10);
        QCOMPARE(seen[0].LastSeen, kMonday + 30);
        QCOMPARE(seen[1].Key, b);
        // Silence moves LastChecked on to +30 but leaves LastSeen at the last real reply, +20.
        QCOMPARE(seen[1].LastSeen, kMonday + 20);
        QCOMPARE(seen[1].LastChecked, kMonday + 30);
        QCOMPARE(store.SeenSince(kMonday + 25).size(), 1U);
        // The one checked longest ago first.
        QCOMPARE(store.DueForCheck(kMonday + 31, 10), (std::vector<HostKey>{a, b}));
        // Both hosts were last checked at +30, and the limit is exclusive: they are due at +31 but
        // not at +30.
        QCOMPARE(store.DueForCheck(kMonday + 30, 10), std::vector<HostKey>{});
    }

    void newHostsStopAtTheBound() {
        QTemporaryDir dir;
        ListStore store(dir.filePath(QStringLiteral("s.sqlite")));
        RoundResult round;
        for (quint32 i = 1; i <= 5; ++i) {
            round.Replies.push_back({HostKey{i, 19400}, kMonday, Reply(QStringLiteral("x"), 0)});
        }
        std::vector<HostKey> notKept;
        // With room for 3, hosts 1 to 3 go in by the order of the round, and 4 and 5 are handed
        // back through notKept.
        QCOMPARE(store.WriteRound(round, 3, &notKept).size(), 3U);
        QCOMPARE(notKept, (std::vector<HostKey>{HostKey{4, 19400}, HostKey{5, 19400}}));
        QCOMPARE(store.HostCount(), 3);
        // Known hosts are still updated.
        RoundResult again;
        again.Replies.push_back({HostKey{1, 19400}, kMonday + 5, Reply(QStringLiteral("y"), 0)});
        // Host 9 is new and the store is full, so it is turned away while host 1 is updated in the
        // same round.
        again.Replies.push_back({HostKey{9, 19400}, kMonday + 5, Reply(QStringLiteral("z"), 0)});
        QVERIFY(store.WriteRound(again, 3).empty());
        QCOMPARE(store.SeenSince(kMonday + 5).size(), 1U);
    }

    void playersByHourOfWeek() {
        QTemporaryDir dir;
        ListStore store(dir.filePath(QStringLiteral("s.sqlite")));
        const HostKey a{0x01020304, 19400};
        RoundResult round;
        round.Replies.push_back({a, kMonday + 60, Reply(QStringLiteral("A"), 4)});
        round.Replies.push_back({a, kMonday + 1800, Reply(QStringLiteral("A"), 6)});
        // A week earlier, the same hour.
        round.Replies.push_back({a, kMonday - 7 * 86400 + 10, Reply(QStringLiteral("A"), 2)});
        // Sunday 23:00-24:00.
        round.Replies.push_back({a, kMonday + 7 * 86400 - 60, Reply(QStringLiteral("A"), 1)});
        store.WriteRound(round, 10);
        // The cut-off decides which weeks count: two weeks back takes in 4, 6 and 2, while kMonday
        // leaves out the 2 and the mean becomes (4 + 6) / 2 = 5.
        const auto hours = store.PlayersByHourOfWeek(kMonday - 14 * 86400);
        QCOMPARE(hours.size(), 1U);
        // The index counts hours from Monday 00:00 UTC, so it runs from 0 to 7 * 24 - 1 = 167.
        const HoursOfWeek& week = hours.at(a);
        QCOMPARE(week[0], 4.0);  // (4 + 6 + 2) / 3
        QCOMPARE(week[167], 1.0);
        // -1 marks an hour without replies, which keeps it apart from an hour with 0 players.
        QCOMPARE(week[1], -1.0);
        // Only the weeks asked for.
        QCOMPARE(store.PlayersByHourOfWeek(kMonday).at(a)[0], 5.0);
    }

    void pruningGoesInSteps() {
        QTemporaryDir dir;
        ListStore store(dir.filePath(QStringLiteral("s.sqlite")));
        RoundResult round;
        for (quint32 i = 1; i <= 3; ++i) {
            for (int hour = 0; hour < 10; ++hour) {
                // Each of the three hosts answers once in each of ten hours; adding i only sets
                // the hosts a few seconds apart.
                round.Replies.push_back(
                    {HostKey{i, 19400}, kMonday + hour * 3600 + i, Reply(QStringLiteral("x"), 1)});
            }
        }
        // Host 4 last answered long ago.
        round.Replies.push_back({HostKey{4, 19400}, kMonday - 100 * 86400, Reply({}, 0)});
        store.WriteRound(round, 10);
        int steps = 0;
        // The arguments are the cut-off for old hours, the cut-off for hosts last seen long ago,
        // and the batch size. The loop ends at the first step that removes nothing, so a step must
        // return 0 once all is pruned.
        while (const int rows = store.PruneStep(kMonday + 5 * 3600, kMonday - 50 * 86400, 4)) {
            ++steps;
            QVERIFY(rows <= 4 + 4 + 4);
        }
        // Hours 0 to 4 of three hosts make 15 host-hours to remove; needing more than one step
        // shows that the batch size is respected.
        QVERIFY(steps > 1);
        QCOMPARE(store.HostCount(), 3);
        QVERIFY(!store.Contains(HostKey{4, 19400}));
        // Hours 5-9 of each host are left.
        const auto hours = store.PlayersByHourOfWeek(0);
        QCOMPARE(hours.size(), 3U);
        for (const auto& [key, week] : hours) {
            // The replies of hour 4 lie before the cut-off at 5 * 3600 and are gone; those of hour
            // 5 come a few seconds after it and stay.
            QCOMPARE(week[4], -1.0);
            QCOMPARE(week[5], 1.0);
        }
    }

    void reopenedItKeepsItsHosts() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.sqlite"));
        {
            // The inner block destroys this store before the same file is opened again, so the
            // second one reads what was written to disk.
            ListStore store(path);
            store.Seed(50, kMonday);
            store.Seed(10, kMonday);  // only into an empty store
        }
        ListStore store(path);
        // 50 and not 60: the second Seed added nothing.
        QCOMPARE(store.HostCount(), 50);
        QCOMPARE(store.SeenSince(kMonday - 60).size(), 50U);
    }

    void aNewerFileIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.sqlite"));
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // user_version is a number SQLite keeps in the file for the application's use; 99
            // stands for a layout newer than the store knows.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=99"));
            db.close();
        }
        // The connection may be removed only after the last QSqlDatabase using it is gone, hence
        // the block around db.
        QSqlDatabase::removeDatabase(QStringLiteral("w"));
        // The braces matter: ListStore(path) as a statement would declare a variable named path
        // instead of opening the file.
        QVERIFY_THROWS_EXCEPTION(ListStoreError, ListStore{path});
    }
};

QTEST_GUILESS_MAIN(TestListStore)
#include "tst_liststore.moc"
