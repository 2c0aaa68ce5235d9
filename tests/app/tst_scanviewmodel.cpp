// The scan view model without a window: the progress bar's arithmetic, the tree's rows and the
// alerts of a pass, a socket failure shown once per outage, and the user's view of the tree kept
// by address across passes. The scanner's reports are given to it as a pass would send them.
#include <QSignalSpy>
#include <QTest>

#include "app/scanviewmodel.h"
#include "core/ipv4.h"
#include "scan/scanner.h"
#include "tests/support/fakeresolver.h"

using namespace std::chrono_literals;

namespace {

ServerReply Reply(const QString& address, const QString& name) {
    ServerReply reply;
    reply.Address = address;
    reply.IPv4 = ParseIPv4(address).value_or(0);
    reply.ServerName = name;
    reply.GameMode = QStringLiteral("DM");
    reply.Level = QStringLiteral("Canyon");
    reply.Players = 3;
    reply.MaxPlayers = 8;
    return reply;
}

QStringList RowTexts(const ServerTreeModel& model, int row) {
    const QModelIndex server = model.index(row, 0);
    QStringList texts{server.data().toString()};
    for (int i = 0; i < model.rowCount(server); ++i) {
        texts << model.index(i, 0, server).data().toString();
    }
    return texts;
}

}  // namespace

class TestScanViewModel : public QObject {
    Q_OBJECT

private:
    // One pass as the scanner reports it: started, the servers found, finished.
    static void Pass(Scanner& scanner, const QStringList& addresses,
                     const QString& socketFailure = {}) {
        emit scanner.passStarted();
        if (!socketFailure.isEmpty()) {
            emit scanner.socketFailed(socketFailure);
        }
        for (const QString& address : addresses) {
            emit scanner.serverFound(Reply(address, QStringLiteral("S ") + address), 12);
        }
        emit scanner.passFinished();
    }

private slots:
    void progress_data() {
        QTest::addColumn<int>("handled");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("sinceAllQueried");  // -1: queries still going out
        QTest::addColumn<qint64>("window");
        QTest::addColumn<int>("value");
        QTest::newRow("start") << 0 << 4 << qint64(-1) << qint64(1000) << 0;
        QTest::newRow("half the queries") << 2 << 4 << qint64(-1) << qint64(1000) << 1;
        QTest::newRow("all queried") << 4 << 4 << qint64(0) << qint64(1000) << 2;
        QTest::newRow("half the window") << 4 << 4 << qint64(500) << qint64(1000) << 3;
        QTest::newRow("window over") << 4 << 4 << qint64(1000) << qint64(1000) << 4;
        QTest::newRow("past the window") << 4 << 4 << qint64(9000) << qint64(1000) << 4;
        QTest::newRow("empty list") << 0 << 0 << qint64(-1) << qint64(1000) << 0;
        QTest::newRow("empty list, window over") << 0 << 0 << qint64(1000) << qint64(1000) << 1;
        QTest::newRow("no window") << 4 << 4 << qint64(0) << qint64(0) << 2;
        QTest::newRow("a full list") << 100000 << 100000 << qint64(-1) << qint64(1000) << 50000;
        QTest::newRow("odd total") << 5 << 5 << qint64(500) << qint64(1000) << 3;
    }

    void progress() {
        QFETCH(int, handled);
        QFETCH(int, total);
        QFETCH(qint64, sinceAllQueried);
        QFETCH(qint64, window);
        const std::optional<qint64> since =
            sinceAllQueried < 0 ? std::nullopt : std::optional<qint64>(sinceAllQueried);
        QTEST(PassProgress(handled, total, since, window), "value");
    }

    void aPassFillsTheRowsAndAlertsOncePerBatchOfNewServers() {
        Scanner scanner;
        ScanViewModel view(scanner, 1000ms);
        QSignalSpy alerts(&view, &ScanViewModel::newServerSeen);
        Pass(scanner, {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")});
        const ServerTreeModel& rows = *view.Servers();
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(RowTexts(rows, 0), (QStringList{"10.0.0.5: S 10.0.0.5", "Gamemode: DM",
                                                 "Level: Canyon", "Players: 3/8"}));
        QCOMPARE(rows.AddressAt(rows.index(2, 0, rows.index(1, 0))), QStringLiteral("10.0.0.6"));
        QCOMPARE(alerts.size(), 1);

        // Known servers come back: rows of this pass only, no alert; a new one alerts.
        Pass(scanner, {QStringLiteral("10.0.0.6")});
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(alerts.size(), 1);
        Pass(scanner, {QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.7")});
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(alerts.size(), 2);
    }

    // One box per outage: a socket that keeps failing is not shown at every rescan; once a pass
    // works again, the next failure is shown.
    void aSocketFailureIsShownOncePerOutage() {
        Scanner scanner;
        ScanViewModel view(scanner, 1000ms);
        QSignalSpy shown(&view, &ScanViewModel::socketFailureToShow);
        Pass(scanner, {}, QStringLiteral("no network"));
        QCOMPARE(shown.size(), 1);
        Pass(scanner, {}, QStringLiteral("no network"));
        QCOMPARE(shown.size(), 1);
        Pass(scanner, {});
        Pass(scanner, {}, QStringLiteral("no network again"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().first().toString(), QStringLiteral("no network again"));
    }

    // The user's view of the tree survives a pass: rows of servers they expanded or selected
    // are named again when those servers answer again.
    void expandedAndSelectedServersAreRestoredByAddress() {
        Scanner scanner;
        ScanViewModel view(scanner, 1000ms);
        Pass(scanner, {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
        view.SetExpanded(QStringLiteral("10.0.0.1"), true);
        view.SetExpanded(QStringLiteral("10.0.0.3"), true);
        view.SetExpanded(QStringLiteral("10.0.0.3"), false);
        view.SetSelected(QStringLiteral("10.0.0.2"));
        QSignalSpy restored(&view, &ScanViewModel::restoreRow);
        Pass(scanner,
             {QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")});
        QCOMPARE(restored.size(), 2);
        const auto index = [&](int i) { return restored[i][0].value<QModelIndex>(); };
        QCOMPARE(view.Servers()->AddressAt(index(0)), QStringLiteral("10.0.0.2"));
        QCOMPARE(restored[0][1].toBool(), false);
        QCOMPARE(restored[0][2].toBool(), true);
        QCOMPARE(view.Servers()->AddressAt(index(1)), QStringLiteral("10.0.0.1"));
        QCOMPARE(restored[1][1].toBool(), true);
        QCOMPARE(restored[1][2].toBool(), false);
    }

    // A pass begins (the old rows go), its list is tidied with the caption naming each step,
    // the host box gets the tidied list, and the scanner queries that list: its host count is
    // the tidied list's. The caption is "Scan for Games" again once the pass is over.
    void aPassTidiesItsListStepByStep() {
        ScanTimings timings;
        timings.replyWindow = 100ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        ScanViewModel view(scanner, timings.replyWindow);
        QStringList log;
        connect(&view, &ScanViewModel::passStarted, this, [&log] { log << "started"; });
        connect(&view, &ScanViewModel::captionChanged, this,
                [&log](const QString& caption) { log << caption; });
        connect(&view, &ScanViewModel::hostListCleaned, this, [&log](const HostList& cleaned) {
            log << QStringLiteral("cleaned: ") + cleaned.Lines().join(u',');
        });
        connect(&scanner, &Scanner::hostsCounted, this,
                [&log](int total) { log << QStringLiteral("counted: %1").arg(total); });
        connect(&view, &ScanViewModel::passFinished, this, [&log] { log << "finished"; });
        const HostList hosts({"127.22.9.3", "", "127.22.9.4", "  ", "127.22.9.3"});
        QVERIFY(view.RunScan(hosts));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("finished"), 5000);
        QCOMPARE(log, (QStringList{"started", "Removing empty Data", "Removing dublicates",
                                   "cleaned: 127.22.9.3,127.22.9.4", "Scanning", "counted: 2",
                                   "Scan for Games", "finished"}));
        QCOMPARE(hosts.Count(), 5);  // the caller's list stays as it was
    }

    // The host box is rewritten only when tidying removed lines.
    void theCleanedListIsReportedOnlyWhenItChanged_data() {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("reported");
        QTest::newRow("clean") << QStringList{"127.22.9.1", "127.22.9.2"} << false;
        QTest::newRow("a blank line") << QStringList{"127.22.9.1", "", "127.22.9.2"} << true;
        QTest::newRow("a duplicate") << QStringList{"127.22.9.1", "127.22.9.1"} << true;
    }

    void theCleanedListIsReportedOnlyWhenItChanged() {
        QFETCH(QStringList, hosts);
        QFETCH(bool, reported);
        ScanTimings timings;
        timings.replyWindow = 100ms;
        Scanner scanner(std::make_shared<FakeResolver>(), std::make_shared<SteadyClock>(), timings);
        ScanViewModel view(scanner, timings.replyWindow);
        QSignalSpy cleaned(&view, &ScanViewModel::hostListCleaned);
        QSignalSpy finished(&view, &ScanViewModel::passFinished);
        QVERIFY(view.RunScan(HostList(hosts)));
        QVERIFY(!view.RunScan(HostList(hosts)));  // one pass at a time
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(cleaned.size(), reported ? 1 : 0);
    }
};

QTEST_MAIN(TestScanViewModel)
#include "tst_scanviewmodel.moc"
