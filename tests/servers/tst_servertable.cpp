// The server table's model and its filter: rows keyed by address and changed in place, sorting
// and every filter.
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include "history/passrecord.h"
#include "servers/serverfilter.h"
#include "servers/servertablemodel.h"

namespace {

constexpr qint64 kNow = 1'800'000'000;

ServerSummary Server(quint32 last, const QString& name, int players, qint64 lastSeen = kNow,
                     bool favourite = false) {
    ServerSummary s;
    s.address = (192U << 24) | (0U << 16) | (2U << 8) | last;
    s.name = name;
    s.mode = QStringLiteral("Dogfight");
    s.level = QStringLiteral("Canyon");
    s.players = players;
    s.maxPlayers = 8;
    s.pingMs = 30;
    s.firstSeen = lastSeen - 600;
    s.lastSeen = lastSeen;
    s.favourite = favourite;
    return s;
}

std::vector<ServerSummary> ThreeServers() {
    return {Server(1, QStringLiteral("bravo"), 2), Server(2, QStringLiteral("Alpha"), 5),
            Server(3, QStringLiteral("charlie"), 0, kNow - 2 * 86400, true)};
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

class TestServerTable : public QObject {
    Q_OBJECT

private slots:
    void updateChangesRowsInPlace() {
        ServerTableModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Update(ThreeServers());
        QCOMPARE(model.rowCount(), 3);
        const QPersistentModelIndex bravo = model.index(0, ServerTableModel::kName);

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
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);  // bravo only
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(bravo.isValid());
        QCOMPARE(bravo.data().toString(), QStringLiteral("bravo"));
        QCOMPARE(model.index(bravo.row(), ServerTableModel::kPlayers).data().toString(),
                 QStringLiteral("7/8"));
        QCOMPARE(model.RowOf(next[0].address), 2);
        QVERIFY(!model.RowOf(ThreeServers()[1].address));
    }

    void outsideTextIsShownPlainAndShort() {
        ServerTableModel model;
        model.Update({Server(1, QStringLiteral("<b>evil</b>\nline") + QString(500, u'x'), 1)});
        const QString shown = model.index(0, ServerTableModel::kName).data().toString();
        QVERIFY(!shown.contains(u'\n'));
        QVERIFY(shown.startsWith(QStringLiteral("<b>evil</b>\u240Aline")));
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
        QTest::newRow("last seen")
            << int(ServerTableModel::kLastSeen) << int(Qt::AscendingOrder) << QList<int>{3, 1, 2};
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
        selection.select(filter.index(1, 0),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        std::vector<ServerSummary> next = ThreeServers();
        next[0].players = 8;  // bravo overtakes alpha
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
        QTest::newRow("seen in the last 24 h")
            << QString() << false << false << qint64{86400} << QList<int>{1, 2};
        QTest::newRow("seen in the last 7 days")
            << QString() << false << false << qint64{7 * 86400} << QList<int>{1, 2, 3};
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
        filter.sort(ServerTableModel::kAddress, Qt::AscendingOrder);
        model.Update(ThreeServers());
        filter.SetText(text);
        filter.SetHasPlayers(hasPlayers);
        filter.SetFavouritesOnly(favouritesOnly);
        filter.SetSeenWithin(seenWithin);
        QCOMPARE(RowOrder(filter), expected);
    }

    void favouriteChangesTheStar() {
        ServerTableModel model;
        model.Update(ThreeServers());
        const QString hollow = model.index(0, ServerTableModel::kFavourite).data().toString();
        QVERIFY(model.SetFavourite(ThreeServers()[0].address, true));
        QVERIFY(model.index(0, ServerTableModel::kFavourite).data().toString() != hollow);
        QVERIFY(model.index(0, 0).data(ServerTableModel::kFavouriteRole).toBool());
        QVERIFY(!model.SetFavourite(12345, true));
    }
};

QTEST_GUILESS_MAIN(TestServerTable)
#include "tst_servertable.moc"
