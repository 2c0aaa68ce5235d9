// Quellin's window against the real zerv-listd, as a community uses them: a game server on this
// computer is announced by the window's pass, listed by the list server only once it answered
// the list server's own query, brought into another player's host list by "Get IPs from
// Online-List", and dropped from the list when it falls silent; the version check reads the
// list server's configured version; a flood of announcements is refused.
//
// The announcement names no host: the list server queries the address it comes from, which is
// 127.0.0.1 on loopback. The test therefore runs in a network namespace of its own (CTest starts
// it through in_own_network.sh), where 127.0.0.1:19400 is the test's alone.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "listdprocess.h"
#include "scan/query.h"
#include "shell/hostbox.h"
#include "sources/endpoints.h"
#include "sources/version.h"
#include "tests/support/testfiles.h"
#include "tests/support/windowtest.h"
#include "tools/emulator/serveremulator.h"

namespace {

constexpr int kWaitMs = 20000;
// The list server's version, newer than any of Quellin's.
constexpr char kNewestVersion[] = "99999";

QStringList Listed(ListdProcess& daemon) {
    daemon.Log();  // keeps its pipe drained
    return OnlineListLines(daemon.Get("/list.txt").body);
}

}  // namespace

class TestListdWithZerv : public WindowTest {
    Q_OBJECT

private slots:
    void aServerAnnouncedByQuellinReachesOtherPlayers();
    void aFloodOfAnnouncementsIsRefused();

private:
    // Quellin's settings: the list server at `port` on 127.0.0.1, the version check at start,
    // and the announcement on or off.
    void UseListServer(quint16 port, bool announce) {
        WriteFile(config_->AppFolder() + "/qulnsettings.ini",
                  "[settings]\r\nupdatehost=127.0.0.1:" + QByteArray::number(port) +
                      "\r\nautoupdate=1\r\nannounce=" + (announce ? "1" : "0") + "\r\n");
    }
};

void TestListdWithZerv::aServerAnnouncedByQuellinReachesOtherPlayers() {
    ServerEmulator game;
    QVERIFY2(game.Listen(QHostAddress(QStringLiteral("127.0.0.1")), kGameServerPort),
             qPrintable(game.ErrorText()));
    game.SetContent(
        {QStringLiteral("Home game"), QStringLiteral("Dogfight"), QStringLiteral("Canyon"), 2, 8});
    ListdProcess daemon;
    QVERIFY(daemon.Start(
        {QStringLiteral("recheck-pace-ms = 20"), QStringLiteral("recheck-seconds = 1"),
         QStringLiteral("reply-timeout-ms = 500"), QStringLiteral("expiry-seconds = 3")},
        {QStringLiteral("--allow-loopback"), QStringLiteral("--newest-version"),
         QString::fromLatin1(kNewestVersion)}));
    QVERIFY(Listed(daemon).isEmpty());

    // The hosting player: the version check at start reads the list server's version; the pass
    // finds the game here and announces it.
    UseListServer(daemon.Port(), true);
    const auto host = MakeWindow();
    host->FormCreate();
    QTRY_COMPARE_WITH_TIMEOUT(messages_, QStringList{NewVersionMessage()}, kWaitMs);
    auto* hostMemo = Find<QPlainTextEdit>(*host, "Memo1");
    SetMemoLines(*hostMemo, {QStringLiteral("127.0.0.1")});
    ScanFromButton(*host);
    QCOMPARE(ServerRowCount(*host), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Listed(daemon).contains(QStringLiteral("127.0.0.1")), kWaitMs);
    QVERIFY2(!daemon.Log().contains("refused"), daemon.Log().constData());

    // Another player, announcement off: "Get IPs from Online-List" brings the host in.
    UseListServer(daemon.Port(), false);
    const auto player = MakeWindow();
    auto* playerMemo = Find<QPlainTextEdit>(*player, "Memo1");
    SetMemoLines(*playerMemo, {QStringLiteral("first")});
    Find<QPushButton>(*player, "Button3")->click();
    QTRY_COMPARE_WITH_TIMEOUT(MemoLines(*playerMemo),
                              (QStringList{QStringLiteral("first"), QStringLiteral("127.0.0.1")}),
                              kWaitMs);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(u'\n')));

    // The game ends: the list server's re-checks find it silent, and it leaves the list.
    game.SetQueriesToIgnore(1 << 30);
    QTRY_VERIFY_WITH_TIMEOUT(!Listed(daemon).contains(QStringLiteral("127.0.0.1")), kWaitMs);
}

void TestListdWithZerv::aFloodOfAnnouncementsIsRefused() {
    ListdProcess daemon;
    QVERIFY(daemon.Start({QStringLiteral("announcements-per-hour = 5")},
                         {QStringLiteral("--allow-loopback")}));
    int taken = 0;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        const int status = daemon.Announce({}).status;
        taken += status == 202 ? 1 : 0;
        refused += status == 429 ? 1 : 0;
    }
    QCOMPARE(taken, 5);
    QCOMPARE(refused, 15);
    // Each refusal is one line of its log, naming the source.
    QTRY_COMPARE_WITH_TIMEOUT(daemon.Log().count("refused announcement from 127.0.0.1"), 15,
                              kWaitMs);
}

QTEST_MAIN(TestListdWithZerv)
#include "tst_listd_with_zerv.moc"
