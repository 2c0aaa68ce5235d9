// One Quellin per user: the first start owns the instance, a later one hands over to it.
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>

#include "core/singleinstance.h"

namespace {

// A later start hands over from a process of its own, while the running instance's event loop
// goes on. Here another thread plays that process: a hand-over from the running instance's own
// thread could not be read until it returned (Windows pipes may hold back a write until the
// other end reads it).
bool HandOverWhileRunning(const SingleInstance& later, bool showWindow, int timeoutMs = 3000) {
    std::future<bool> done = std::async(std::launch::async, [&later, showWindow, timeoutMs] {
        return later.HandOver(showWindow, timeoutMs);
    });
    // HandOver ends by its own time-out at the latest; get() below waits for that in any case.
    const bool ended = QTest::qWaitFor(
        [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        timeoutMs * 3);
    return done.get() && ended;
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder_;

private slots:
    void theFirstStartIsTheRunningInstance() {
        SingleInstance first(folder_.path());
        QVERIFY(first.IsPrimary());
        SingleInstance second(folder_.path());
        QVERIFY(!second.IsPrimary());
    }

    void anotherUsersFolderIsAnotherInstance() {
        QTemporaryDir other;
        SingleInstance first(folder_.path());
        SingleInstance second(other.path());
        QVERIFY(first.IsPrimary());
        QVERIFY(second.IsPrimary());
        QVERIFY(SingleInstance::ServerName(folder_.path()) !=
                SingleInstance::ServerName(other.path()));
    }

    void aLaterStartHandsOver_data() {
        QTest::addColumn<bool>("showWindow");
        QTest::addColumn<int>("showRequests");
        QTest::newRow("started by hand: the window comes up") << true << 1;
        QTest::newRow("started hidden: the window stays") << false << 0;
    }

    void aLaterStartHandsOver() {
        QFETCH(bool, showWindow);
        QFETCH(int, showRequests);
        SingleInstance running(folder_.path());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        SingleInstance later(folder_.path());
        QVERIFY(HandOverWhileRunning(later, showWindow));
        // Give the running instance time to read the message.
        QTest::qWait(200);
        QCOMPARE(shown.size(), showRequests);
    }

    void theClaimEndsWithTheRunningInstance() {
        auto running = std::make_unique<SingleInstance>(folder_.path());
        QVERIFY(running->IsPrimary());
        SingleInstance waiting(folder_.path());
        QVERIFY(!waiting.IsPrimary());
        running.reset();
        // Nobody listens any more: a hand-over fails rather than pretending.
        QVERIFY(!HandOverWhileRunning(waiting, true, 200));
        SingleInstance next(folder_.path());
        QVERIFY(next.IsPrimary());
        SingleInstance later(folder_.path());
        QVERIFY(HandOverWhileRunning(later, true, 1000));
    }

    void anythingElseFromAPeerIsIgnored_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown word") << QByteArray("open /etc/passwd\n");
        QTest::newRow("endless line") << QByteArray(1024 * 1024, 'x');
        QTest::newRow("show without line end") << QByteArray("show");
    }

    void anythingElseFromAPeerIsIgnored() {
        QFETCH(QByteArray, message);
        SingleInstance running(folder_.path());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        QLocalSocket peer;
        peer.connectToServer(SingleInstance::ServerName(folder_.path()));
        QVERIFY(peer.waitForConnected(1000));
        peer.write(message);
        peer.waitForBytesWritten(1000);
        QTest::qWait(300);
        peer.abort();
        QTest::qWait(50);
        QCOMPARE(shown.size(), 0);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
