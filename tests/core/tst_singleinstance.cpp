// One Quellin per user: the first start owns the instance, a later one hands over to it.
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "singleinstance.h"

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
        QVERIFY(later.HandOver(showWindow));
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
        QVERIFY(!waiting.HandOver(true, 200));
        SingleInstance next(folder_.path());
        QVERIFY(next.IsPrimary());
        SingleInstance later(folder_.path());
        QVERIFY(later.HandOver(true, 1000));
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
