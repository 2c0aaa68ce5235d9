// The server table's model and its filter: rows keyed by address and changed in place, sorting
// and every filter.
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include "history/passrecord.h"
#include "servers/serverfilter.h"
#include "servers/serverstatus.h"
#include "servers/servertablemodel.h"

namespace {

// The tests' fixed present, in seconds since the epoch. It is handed to the filter, and to the
// model where states matter, as their clock, so ages such as "two days ago" don't depend on when
// the tests run.
constexpr qint64 kNow = 1'800'000'000;

// Builds a server at 192.0.2.`last`; `last` must fit in one byte, since a larger value would spill
// into the 2 beside it. The state keeps its default, which the tests below count as online.
ServerSummary Server(quint32 last, const QString& name, int players, qint64 lastSeen = kNow,
                     bool favourite = false) {
    ServerSummary s;
    // The U suffixes keep the shift unsigned: 192 << 24 is 3221225472, more than a signed 32-bit
    // int holds.
    s.server.address = (192U << 24) | (0U << 16) | (2U << 8) | last;
    s.server.name = name;
    s.server.mode = QStringLiteral("Dogfight");
    s.server.level = QStringLiteral("Canyon");
    s.server.players = players;
    s.server.maxPlayers = 8;
    s.pingMs = 30;
    s.firstSeen = lastSeen - 600;
    s.lastSeen = lastSeen;
    s.favourite = favourite;
    return s;
}

// Players are 2, 5 and 0, so sorting by them gives another order than sorting by address. The
// first two servers tie on last seen and on favourite, which brings the tie-break into play;
// charlie, seen 172800 seconds ago, falls outside a day but inside a week.
std::vector<ServerSummary> ThreeServers() {
    return {Server(1, QStringLiteral("bravo"), 2), Server(2, QStringLiteral("Alpha"), 5),
            Server(3, QStringLiteral("charlie"), 0, kNow - 2 * 86400, true)};
}

// `server` as a later pass found it: `state` since `since`.
ServerSummary InState(ServerSummary server, ServerState state, qint64 since) {
    server.state = state;
    // An offline server was asked just now and did not answer, whereas one not checked was last
    // asked at `since`.
    server.lastAsked = state == ServerState::Offline ? kNow : since;
    // Zero stands for "not offline"; the start of a NotChecked state is carried by lastAsked
    // instead.
    server.offlineSince = state == ServerState::Offline ? since : 0;
    return server;
}

// Three servers with players, one online, one offline, one not checked, and one online without
// players.
std::vector<ServerSummary> MixedStates() {
    // The servers that are not online carry the largest old counts, 5 and 7. Code that took those
    // as present would sort by players as 3, 2, 1, 4 and count 14 players instead of 2.
    return {
        Server(1, QStringLiteral("up"), 2),
        InState(Server(2, QStringLiteral("down"), 5, kNow - 600), ServerState::Offline, kNow - 300),
        InState(Server(3, QStringLiteral("unknown"), 7, kNow - 3600), ServerState::NotChecked,
                kNow - 3000),
        Server(4, QStringLiteral("empty"), 0)};
}

// The last byte of each address, in the filter's row order.
QList<int> RowOrder(const QAbstractItemModel& model) {
    QList<int> order;
    for (int row = 0; row < model.rowCount(); ++row) {
        order << static_cast<int>(
            model.index(row, 0).data(ServerTableModel::kAddressRole).toUInt() & 0xFF);
    }
    return order;
}

}  // namespace

// Feeds hand-made server lists to ServerTableModel::Update, as successive passes would, and checks
// what comes out of the model directly or through a ServerFilter set on top of it. Rows are
// identified by address, so a second Update with the same addresses has to change, add or remove
// rows without a reset. Where order matters, RowOrder reduces the filter's rows to last address
// bytes that are compared with a short list. The *_data slots supply the rows for the test of the
// same name.
class TestServerTable : public QObject {
    Q_OBJECT

private slots:
    void updateChangesRowsInPlace() {
        ServerTableModel model;
        // Attached while the model is still empty, so it follows both updates and turns any breach
        // of the item model rules into a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Update(ThreeServers());
        QCOMPARE(model.rowCount(), 3);
        // A persistent index follows its row through insertions and removals, but a model reset
        // would invalidate it.
        const QPersistentModelIndex bravo = model.index(0, ServerTableModel::kName);

        // The spies start after the first Update, so they count only the signals of the second
        // pass.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // A new pass: bravo gains players, alpha is gone, delta is new, charlie stays the same.
        std::vector<ServerSummary> next = {
            Server(4, QStringLiteral("delta"), 1),
            Server(3, QStringLiteral("charlie"), 0, kNow - 2 * 86400, true),
            Server(1, QStringLiteral("bravo"), 7)};
        model.Update(next);
        QCOMPARE(reset.count(), 0);
        // These count signals, not rows; one row leaves and one arrives, so each is sent once.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);  // bravo only
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(bravo.isValid());
        QCOMPARE(bravo.data().toString(), QStringLiteral("bravo"));
        QCOMPARE(model.index(bravo.row(), ServerTableModel::kPlayers).data().toString(),
                 QStringLiteral("7/8"));
        // Delta comes first in the new list but lands at row 2: rows that stay keep their places,
        // and new ones go to the end.
        QCOMPARE(model.RowOf(next[0].server.address), 2);
        QVERIFY(!model.RowOf(ThreeServers()[1].server.address));
    }

    void outsideTextIsShownPlainAndShort() {
        ServerTableModel model;
        // 516 characters in all: 11 of markup, a line break, 4 of "line" and 500 of x.
        model.Update({Server(1, QStringLiteral("<b>evil</b>\nline") + QString(500, u'x'), 1)});
        const QString shown = model.index(0, ServerTableModel::kName).data().toString();
        QVERIFY(!shown.contains(u'\n'));
        QVERIFY(shown.startsWith(QStringLiteral("<b>evil</b>\u240Aline")));
        // With the first 16 characters taken by the other text, at most 84 of the x's fit in the
        // cell, so the 200 asked of the tooltip below prove that it holds more.
        QCOMPARE(shown.size(), 100);
        // The tooltip holds more of it, escaped so that markup reads literally.
        const QString tip =
            model.index(0, ServerTableModel::kName).data(Qt::ToolTipRole).toString();
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;evil&lt;/b&gt;\u240Aline")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        QVERIFY(tip.count(u'x') > 200);
    }

    void sorting_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("players, most first")
            << int(ServerTableModel::kPlayers) << int(Qt::DescendingOrder) << QList<int>{2, 1, 3};
        QTest::newRow("players, fewest first")
            << int(ServerTableModel::kPlayers) << int(Qt::AscendingOrder) << QList<int>{3, 1, 2};
        QTest::newRow("name, any case")
            << int(ServerTableModel::kName) << int(Qt::AscendingOrder) << QList<int>{2, 1, 3};
        QTest::newRow("name, backwards")
            << int(ServerTableModel::kName) << int(Qt::DescendingOrder) << QList<int>{3, 1, 2};
        // Bravo and Alpha were both seen at kNow, so after charlie they follow by address.
        QTest::newRow("last seen")
            << int(ServerTableModel::kLastSeen) << int(Qt::AscendingOrder) << QList<int>{3, 1, 2};
        // Servers 1 and 2 tie here, and the tie still goes lowest address first although the order
        // is descending.
        QTest::newRow("favourite first")
            << int(ServerTableModel::kFavourite) << int(Qt::DescendingOrder) << QList<int>{3, 1, 2};
    }

    void sorting() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, expected);
        ServerTableModel model;
        ServerFilter filter(nullptr, [] { return kNow; });
        filter.setSourceModel(&model);
        model.Update(ThreeServers());
        filter.sort(column, static_cast<Qt::SortOrder>(order));
        QCOMPARE(RowOrder(filter), expected);
    }

    void sortFollowsChangesInPlace() {
        ServerTableModel model;
        ServerFilter filter(nullptr, [] { return kNow; });
        filter.setSourceModel(&model);
        model.Update(ThreeServers());
        filter.sort(ServerTableModel::kPlayers, Qt::DescendingOrder);
        QItemSelectionModel selection(&filter);
        // By players, most first, the rows are Alpha with 5, bravo with 2 and charlie with 0, so
        // row 1 is bravo.
        selection.select(filter.index(1, 0),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        std::vector<ServerSummary> next = ThreeServers();
        next[0].server.players = 8;  // bravo overtakes alpha
        // There is no second call to sort(): the filter has to move the row on the model's change
        // signal alone.
        model.Update(next);
        QCOMPARE(RowOrder(filter), (QList<int>{1, 2, 3}));
        // The selection moved with bravo to the top.
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(selection.selectedRows().constFirst().row(), 0);
    }

    void filters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasPlayers");
        QTest::addColumn<bool>("favouritesOnly");
        QTest::addColumn<qint64>("seenWithin");
        QTest::addColumn<QList<int>>("expected");
        // An empty text, false and 0 each switch their filter off, so all three servers pass.
        QTest::newRow("none") << QString() << false << false << qint64{0} << QList<int>{1, 2, 3};
        QTest::newRow("name, any case")
            << QStringLiteral("ALPHA") << false << false << qint64{0} << QList<int>{2};
        QTest::newRow("address") << QStringLiteral("192.0.2.3") << false << false << qint64{0}
                                 << QList<int>{3};
        QTest::newRow("mode") << QStringLiteral("dogf") << false << false << qint64{0}
                              << QList<int>{1, 2, 3};
        QTest::newRow("no match") << QStringLiteral("zulu") << false << false << qint64{0}
                                  << QList<int>{};
        QTest::newRow("has players") << QString() << true << false << qint64{0} << QList<int>{1, 2};
        QTest::newRow("favourites only")
            << QString() << false << true << qint64{0} << QList<int>{3};
        // Charlie was last seen 172800 seconds ago, more than the 86400 allowed here but less than
        // the 604800 of the next row.
        QTest::newRow("seen in the last 24 h")
            << QString() << false << false << qint64{86400} << QList<int>{1, 2};
        QTest::newRow("seen in the last 7 days")
            << QString() << false << false << qint64{7 * 86400} << QList<int>{1, 2, 3};
        // Every one of the three names contains an "a", so it is the player filter that drops
        // charlie.
        QTest::newRow("text and players")
            << QStringLiteral("a") << true << false << qint64{0} << QList<int>{1, 2};
    }

    void filters() {
        QFETCH(QString, text);
        QFETCH(bool, hasPlayers);
        QFETCH(bool, favouritesOnly);
        QFETCH(qint64, seenWithin);
        QFETCH(QList<int>, expected);
        ServerTableModel model;
        ServerFilter filter(nullptr, [] { return kNow; });
        filter.setSourceModel(&model);
        // Sorted by address so that the expected lists can be written in rising order, whatever
        // the filters leave.
        filter.sort(ServerTableModel::kAddress, Qt::AscendingOrder);
        model.Update(ThreeServers());
        // The filters are set after the table is filled, so each setter has to filter the existing
        // rows again.
        filter.SetText(text);
        filter.SetHasPlayers(hasPlayers);
        filter.SetFavouritesOnly(favouritesOnly);
        filter.SetSeenWithin(seenWithin);
        QCOMPARE(RowOrder(filter), expected);
    }

    // A server that is not online shows no numbers as present: its cells say since when, in
    // grey; one that is online shows its players and ping.
    void stateShownInPlaceOfNumbers_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<QString>("players");
        QTest::addColumn<QString>("ping");
        const qint64 today = kNow - 300;
        const qint64 lastWeek = kNow - 7 * 86400;
        // Formats in local time, as the cells do, so the expected text is right in the time zone
        // of the machine.
        const auto at = [](qint64 time, const char* format) {
            return QDateTime::fromSecsSinceEpoch(time).toLocalTime().toString(
                QString::fromLatin1(format));
        };
        QTest::newRow("online") << int(ServerState::Online) << today << QStringLiteral("5/8")
                                << QStringLiteral("30 ms");
        // A time on the present day is shown as hours and minutes only; an older one gets its date
        // as well.
        QTest::newRow("offline today")
            << int(ServerState::Offline) << today
            << QStringLiteral("offline since ") + at(today, "HH:mm") << QStringLiteral("offline");
        QTest::newRow("offline since last week")
            << int(ServerState::Offline) << lastWeek
            << QStringLiteral("offline since ") + at(lastWeek, "yyyy-MM-dd HH:mm")
            << QStringLiteral("offline");
        QTest::newRow("not checked today")
            << int(ServerState::NotChecked) << today
            << QStringLiteral("not checked since ") + at(today, "HH:mm")
            << QStringLiteral("not checked");
        QTest::newRow("not checked since last week")
            << int(ServerState::NotChecked) << lastWeek
            << QStringLiteral("not checked since ") + at(lastWeek, "yyyy-MM-dd HH:mm")
            << QStringLiteral("not checked");
    }

    void stateShownInPlaceOfNumbers() {
        QFETCH(int, state);
        QFETCH(qint64, since);
        QFETCH(QString, players);
        QFETCH(QString, ping);
        ServerTableModel model(nullptr, [] { return kNow; });
        // Last seen a minute before the state began, so a cell that took the wrong one of the two
        // times would show another minute.
        model.Update({InState(Server(1, QStringLiteral("x"), 5, since - 60),
                              static_cast<ServerState>(state), since)});
        QCOMPARE(model.index(0, ServerTableModel::kPlayers).data().toString(), players);
        QCOMPARE(model.index(0, ServerTableModel::kPing).data().toString(), ping);
        const bool online = static_cast<ServerState>(state) == ServerState::Online;
        // The role gives 0 for a server that is not online, even though 5 players are still
        // recorded in its summary.
        QCOMPARE(model.index(0, 0).data(ServerTableModel::kPlayersRole).toInt(), online ? 5 : 0);
        // Greyed across the row, the whole state in the ping cell's tooltip.
        for (int column = 0; column < ServerTableModel::kColumnCount; ++column) {
            // An online row returns no brush at all, which leaves the text colour to the view.
            QCOMPARE(model.index(0, column).data(Qt::ForegroundRole).isValid(), !online);
        }
        if (!online) {
            QCOMPARE(model.index(0, ServerTableModel::kPing).data(Qt::ToolTipRole).toString(),
                     players);
        }
    }

    // A pass that finds a server gone changes its row in place.
    void stateChangeUpdatesTheRow() {
        ServerTableModel model(nullptr, [] { return kNow; });
        model.Update({Server(1, QStringLiteral("x"), 5)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Name, players and last seen equal those of the first pass; only the fields set by
        // InState differ, and they alone must be enough for a change signal.
        model.Update({InState(Server(1, QStringLiteral("x"), 5), ServerState::Offline, kNow)});
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.index(0, ServerTableModel::kPlayers)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("offline since")));
    }

    void offlineSortsBelowNoPlayers_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("expected");
        // Equal keys (down and unknown) go by address, lowest first.
        QTest::newRow("players, most first") << int(ServerTableModel::kPlayers)
                                             << int(Qt::DescendingOrder) << QList<int>{1, 4, 2, 3};
        QTest::newRow("players, fewest first")
            << int(ServerTableModel::kPlayers) << int(Qt::AscendingOrder) << QList<int>{2, 3, 4, 1};
        // All four summaries hold a ping of 30 ms. The online ones tie and go by address, and the
        // others follow them because their old ping does not count.
        QTest::newRow("ping, best first")
            << int(ServerTableModel::kPing) << int(Qt::AscendingOrder) << QList<int>{1, 4, 2, 3};
    }

    void offlineSortsBelowNoPlayers() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, expected);
        ServerTableModel model(nullptr, [] { return kNow; });
        ServerFilter filter(nullptr, [] { return kNow; });
        filter.setSourceModel(&model);
        model.Update(MixedStates());
        filter.sort(column, static_cast<Qt::SortOrder>(order));
        QCOMPARE(RowOrder(filter), expected);
    }

    void hasPlayersMeansPlayersNow() {
        ServerTableModel model(nullptr, [] { return kNow; });
        ServerFilter filter(nullptr, [] { return kNow; });
        filter.setSourceModel(&model);
        filter.sort(ServerTableModel::kAddress, Qt::AscendingOrder);
        model.Update(MixedStates());
        filter.SetHasPlayers(true);
        // Servers 2 and 3 have 5 and 7 players on record but are not online, and server 4 is
        // online with none.
        QCOMPARE(RowOrder(filter), QList<int>{1});
    }

    // The status line counts the players present now only, and says when the newest pass began.
    void statusCountsPresentPlayers() {
        std::vector<ServerSummary> servers = MixedStates();
        const ServerTotals totals = TotalsOf(servers);
        QCOMPARE(totals.servers, 4);
        // "up" and "empty" are online, with 2 and 0 players.
        QCOMPARE(totals.online, 2);
        QCOMPARE(totals.players, 2);
        QCOMPARE(totals.newestPass, kNow);
        const QString newest = ShownTimeOfDay(kNow, kNow);
        // The number of rows shown is passed in separately, since the totals cover the whole list
        // and know nothing of the filter.
        QCOMPARE(
            StatusText(3, totals, kNow),
            QStringLiteral("3 of 4 servers shown; 2 online with 2 players; newest pass ") + newest);
        // The date too when the newest pass was not today.
        QVERIFY(StatusText(3, totals, kNow + 3 * 86400).endsWith(ShownTime(kNow)));
        // With no servers there is no pass time to show, so a phrase takes its place.
        QCOMPARE(StatusText(0, TotalsOf({}), kNow),
                 QStringLiteral("0 of 0 servers shown; 0 online with 0 players; no pass "
                                "recorded yet"));
        // Keeps only "up", which is online, so that a single present player can be set.
        servers.resize(1);
        servers[0].server.players = 1;
        // The semicolon is part of the match, since "with 1 player" alone would also be found in
        // "with 1 players".
        QVERIFY(StatusText(1, TotalsOf(servers), kNow).contains(QStringLiteral("with 1 player;")));
    }

    void favouriteChangesTheStar() {
        ServerTableModel model;
        model.Update(ThreeServers());
        // The old text is kept for comparison, so the test does not depend on which characters the
        // model draws.
        const QString hollow = model.index(0, ServerTableModel::kFavourite).data().toString();
        QVERIFY(model.SetFavourite(ThreeServers()[0].server.address, true));
        QVERIFY(model.index(0, ServerTableModel::kFavourite).data().toString() != hollow);
        QVERIFY(model.index(0, 0).data(ServerTableModel::kFavouriteRole).toBool());
        // No row has this address, so the call reports false.
        QVERIFY(!model.SetFavourite(12345, true));
    }
};

// No widgets are created, so the tests run without a GUI application object or a display.
QTEST_GUILESS_MAIN(TestServerTable)
#include "tst_servertable.moc"
