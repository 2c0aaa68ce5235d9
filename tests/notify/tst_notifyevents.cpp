// The rules of the player's notifications: who is back, who has players, the quiet period and
// the grouping of one pass into one notification.
#include <QTest>

#include "notify/notifyevents.h"

namespace {

// Checks the three steps between a pass and a notification one by one, on values built in memory:
// DetectEvents picks the servers worth telling, QuietPeriod::Admit drops those told recently, and
// GroupEvents makes one text of the rest. Server builds input for the first step and Event for the
// other two. The current time is passed in as an argument and counted from this constant, so the
// limits can be tested to the second without waiting. Only QuietPeriod carries state from one call
// to the next.
constexpr qint64 kNow = 1'800'000'000;
// The first octet is in the highest byte, so adding 1 gives the next address; the grouping test
// numbers its servers that way.
constexpr quint32 kA = 0x7F000001;  // 127.0.0.1
constexpr quint32 kB = 0x7F000002;
constexpr quint32 kC = 0x7F000003;

// The away time is left at its default of 10 minutes, which the rows with 9 and 10 minutes rely
// on.
NotifySettings On(NotifyScope scope = NotifyScope::Favourites, int players = 1) {
    NotifySettings settings;
    settings.enabled = true;
    settings.scope = scope;
    settings.playersThreshold = players;
    return settings;
}

// Without minutesAgo the server has no earlier sighting at all, which is different from one long
// ago. previousPlayers is what that earlier sighting showed.
PassServer Server(quint32 address, int players, bool favourite, std::optional<qint64> minutesAgo,
                  int previousPlayers = 0) {
    PassServer server;
    server.server.address = address;
    // The last octet gives the name, so kA becomes "S1".
    server.server.name = QStringLiteral("S%1").arg(address & 0xFF);
    server.server.players = players;
    server.server.maxPlayers = 8;
    server.favourite = favourite;
    if (minutesAgo) {
        // Minutes to seconds: 10 gives kNow - 600.
        server.previousSeen = kNow - *minutesAgo * 60;
    }
    server.previousPlayers = previousPlayers;
    return server;
}

// An event of the server at `address` with `players` of 8.
NotifyEvent Event(quint32 address, const QString& name, int players, NotifyReason reason) {
    NotifyEvent event;
    event.server.address = address;
    event.server.name = name;
    event.server.players = players;
    event.server.maxPlayers = 8;
    event.reason = reason;
    return event;
}

}  // namespace

// Lets the type be used as a column of test data, which is stored in a QVariant.
Q_DECLARE_METATYPE(PassServer)
Q_DECLARE_METATYPE(NotifySettings)

class TestNotifyEvents : public QObject {
    Q_OBJECT

private slots:
    void detect_data() {
        QTest::addColumn<PassServer>("server");
        QTest::addColumn<NotifySettings>("settings");
        // An int instead of the enum, so that 0 can stand for no event. This holds only as long as
        // no NotifyReason has the value 0.
        QTest::addColumn<int>("reason");  // 0: no event
        const int back = int(NotifyReason::Back);
        const int players = int(NotifyReason::HasPlayers);
        const int both = int(NotifyReason::BackWithPlayers);
        const std::optional<qint64> never;

        // This server would be back and have players at once; default settings are switched off,
        // and that comes before every other rule.
        QTest::newRow("off: nothing at all") << Server(kA, 3, true, never) << NotifySettings{} << 0;
        QTest::newRow("favourite, first sighting ever")
            << Server(kA, 0, true, never) << On() << back;
        // The limit is inclusive: exactly 10 minutes count as away, and the next row shows that 9
        // do not.
        QTest::newRow("favourite, away 10 minutes") << Server(kA, 0, true, 10) << On() << back;
        QTest::newRow("favourite, seen 9 minutes ago") << Server(kA, 0, true, 9) << On() << 0;
        // Both rules apply, yet there is one event with a combined reason, not two. The 5 players
        // from before the absence do not count against the rise.
        QTest::newRow("favourite back with players") << Server(kA, 2, true, 30, 5) << On() << both;
        // Seen a minute ago, so it is not back; only the step from 0 to the threshold of 1 makes
        // the event.
        QTest::newRow("favourite 0 -> 1") << Server(kA, 1, true, 1, 0) << On() << players;
        // It was at the threshold of 1 before, so a further player is no news.
        QTest::newRow("favourite 1 -> 2: no rise from 0") << Server(kA, 2, true, 1, 1) << On() << 0;
        QTest::newRow("favourite 0 -> 0") << Server(kA, 0, true, 1, 0) << On() << 0;
        QTest::newRow("other server 0 -> 3, scope favourites")
            << Server(kB, 3, false, 1, 0) << On() << 0;
        QTest::newRow("other server 0 -> 3, scope all")
            << Server(kB, 3, false, 1, 0) << On(NotifyScope::All) << players;
        QTest::newRow("other server back: only favourites are 'back'")
            << Server(kB, 0, false, never) << On(NotifyScope::All) << 0;
        // A server without an earlier sighting counts as having had 0 players, so 2 are a rise. It
        // is not reported as back, since it is no favourite.
        QTest::newRow("other server new with players, scope all")
            << Server(kB, 2, false, never) << On(NotifyScope::All) << players;
        QTest::newRow("threshold 3: 0 -> 2 is not enough")
            << Server(kB, 2, false, 1, 0) << On(NotifyScope::All, 3) << 0;
        QTest::newRow("threshold 3: 0 -> 3")
            << Server(kB, 3, false, 1, 0) << On(NotifyScope::All, 3) << players;
        // Compared with the 3 players of the earlier sighting there would be no rise. After 10
        // minutes unseen that number is dropped, so this goes from 0 to 3 and is told.
        QTest::newRow("away long enough counts as 0 before")
            << Server(kB, 3, false, 10, 3) << On(NotifyScope::All) << players;
    }

    void detect() {
        QFETCH(PassServer, server);
        QFETCH(NotifySettings, settings);
        QFETCH(int, reason);
        const std::vector<NotifyEvent> events = DetectEvents({server}, kNow, settings);
        if (reason == 0) {
            QVERIFY(events.empty());
            return;
        }
        // One server gives at most one event, and the event carries the server as it was in the
        // pass.
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(int(events.front().reason), reason);
        QCOMPARE(events.front().server.address, server.server.address);
        QCOMPARE(events.front().server.players, server.server.players);
    }

    void theQuietPeriodTellsEachServerOnce() {
        QuietPeriod quiet;
        const std::vector<NotifyEvent> ab{Event(kA, "A", 1, NotifyReason::HasPlayers),
                                          Event(kB, "B", 1, NotifyReason::HasPlayers)};
        // Admitting also notes the time for each server, so this call starts the period of A and B
        // at kNow.
        QCOMPARE(quiet.Admit(ab, kNow, 10).size(), size_t(2));
        // Within the quiet period neither is told again; a third server is.
        const std::vector<NotifyEvent> abc{Event(kA, "A", 1, NotifyReason::HasPlayers),
                                           Event(kB, "B", 1, NotifyReason::HasPlayers),
                                           Event(kC, "C", 1, NotifyReason::HasPlayers)};
        // 599 seconds later, one second short of the 10 minutes. C has not been told before, so
        // its own period starts here.
        const auto later = quiet.Admit(abc, kNow + 9 * 60 + 59, 10);
        QCOMPARE(later.size(), size_t(1));
        QCOMPARE(later.front().server.address, kC);
        // Once the period is over, A and B may be told again, C not yet.
        const auto after = quiet.Admit(abc, kNow + 10 * 60, 10);
        // At exactly 600 seconds the period is over. That A and B were held back a second ago did
        // not start it anew; otherwise a server that keeps causing events would stay silent for
        // good. The order of the events is kept.
        QCOMPARE(after.size(), size_t(2));
        QCOMPARE(after[0].server.address, kA);
        QCOMPARE(after[1].server.address, kB);
    }

    void groupingSaysHowManyAndListsThem_data() {
        QTest::addColumn<QList<int>>("reasons");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("bodyLines");
        const int back = int(NotifyReason::Back);
        const int players = int(NotifyReason::HasPlayers);
        QTest::newRow("one with players") << QList<int>{players} << "A server has players" << 1;
        QTest::newRow("one back") << QList<int>{back} << "A favourite server is back" << 1;
        QTest::newRow("three with players")
            << QList<int>{players, players, players} << "3 servers have players" << 3;
        QTest::newRow("two back") << QList<int>{back, back} << "2 favourite servers are back" << 2;
        // Different reasons in one pass share a neutral summary, which also drops the word
        // "favourite".
        QTest::newRow("mixed") << QList<int>{back, players} << "2 servers are back or have players"
                               << 2;
        // Five servers get a line each and the sixth line counts the others, so seven servers give
        // 6 lines.
        QTest::newRow("seven: five listed and a count")
            << QList<int>(7, players) << "7 servers have players" << 6;
    }

    void groupingSaysHowManyAndListsThem() {
        QFETCH(QList<int>, reasons);
        QFETCH(QString, summary);
        QFETCH(int, bodyLines);
        std::vector<NotifyEvent> events;
        events.reserve(size_t(reasons.size()));
        for (int i = 0; i < reasons.size(); ++i) {
            events.push_back(Event(kA + quint32(i), QStringLiteral("Server %1").arg(i), 2,
                                   static_cast<NotifyReason>(reasons[i])));
        }
        const auto notification = GroupEvents(events);
        QVERIFY(notification);
        QCOMPARE(notification->summary, summary);
        QCOMPARE(notification->body.split(QLatin1Char('\n')).size(), bodyLines);
        // However many servers are grouped, the notification carries the address of the first
        // event.
        QCOMPARE(notification->address, kA);
        QCOMPARE(notification->serverCount, int(reasons.size()));
        // Only the start is compared, because the line of a server that is back goes on after the
        // player count.
        QVERIFY(notification->body.startsWith(QStringLiteral("Server 0 (127.0.0.1): 2/8 players")));
        // Only the row with seven servers gets here: 7 less the 5 listed leaves the 2 in the text.
        if (reasons.size() > kMaxListedServers) {
            QVERIFY(notification->body.endsWith(QStringLiteral("and 2 more")));
        }
    }

    // For an empty list the optional is empty, so a pass without events leaves nothing to show.
    void noEventsNoNotification() { QVERIFY(!GroupEvents({})); }

    void namesAreShownAsPlainTextAndCut() {
        // 213 characters: 11 of tagged text, a line break, a bell and 200 times x, so one name
        // tests markup, control characters and length.
        const QString hostile =
            QStringLiteral("<b>Evil</b>\n\x07") + QString(200, QLatin1Char('x'));
        const auto notification = GroupEvents({Event(kA, hostile, 1, NotifyReason::HasPlayers)});
        QVERIFY(notification);
        // One line: the line break and the bell are shown as symbols; the tags stay text (the
        // notifier escapes them for the service).
        QVERIFY(!notification->body.contains(QLatin1Char('\n')));
        QVERIFY(!notification->body.contains(QChar(0x07)));
        QVERIFY(notification->body.startsWith(QStringLiteral("<b>Evil</b>")));
        // The limit covers the whole line, with the address and the player count, so the name
        // itself must have been cut well below its 213 characters.
        QVERIFY(notification->body.size() < 120);
        // Names stay out of the summary, which services show as it is.
        QVERIFY(!notification->summary.contains(QStringLiteral("Evil")));
    }
};

QTEST_GUILESS_MAIN(TestNotifyEvents)
#include "tst_notifyevents.moc"
