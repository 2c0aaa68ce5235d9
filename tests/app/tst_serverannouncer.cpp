// The announcement of a game server on this computer, end to end: a real pass that gets a reply
// from a loopback address (as "localhost" in the host list is asked at 127.0.0.1; here a stand-in
// game server on a loopback address of this test's own), the settings file read at each pass,
// and the POST on the wire to a loopback list server; failures said once on stderr.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/serverannouncer.h"
#include "app/stderrnote.h"
#include "scan/scanner.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(AnnounceOutcome)

namespace {

// The game server on this computer, in this test.
constexpr char kLocalServer[] = "127.26.0.1";

// The time of day is the test's: each pass begins when the test says.
class TestClock final : public Clock {
public:
    TestClock() { timer_.start(); }
    qint64 NowMs() const override { return timer_.elapsed(); }
    qint64 UtcSeconds() const override { return utc_; }
    void SetUtc(qint64 utc) { utc_ = utc; }

private:
    QElapsedTimer timer_;
    qint64 utc_ = 0;
};

const QByteArray kAccepted = "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n";
const QByteArray kTooMany = "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n";

}  // namespace

class TestServerAnnouncer : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::shared_ptr<TestClock> clock_;
    std::unique_ptr<ServerEmulator> server_;
    std::unique_ptr<Scanner> scanner_;
    QStringList notes_;

    QString SettingsPath() const { return dir_.filePath(QStringLiteral("qulnsettings.ini")); }

    void WriteSettings(const QByteArray& settings) {
        WriteFile(SettingsPath(), "[settings]\r\n" + settings);
    }

    // One pass over the host list of the server here, begun at `utc`; returns once it has ended.
    void Pass(qint64 utc) {
        clock_->SetUtc(utc);
        QSignalSpy ended(scanner_.get(), &Scanner::passCompleted);
        QVERIFY(scanner_->RunScan(HostList({QString::fromLatin1(kLocalServer)})));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    }

private slots:
    void init() {
        auto resolver = std::make_shared<FakeResolver>();
        clock_ = std::make_shared<TestClock>();
        ScanTimings timings;
        timings.replyWindow = 5000ms;  // ends early: its one host answers
        scanner_ = std::make_unique<Scanner>(resolver, clock_, timings);
        server_ = std::make_unique<ServerEmulator>();
        server_->SetContent(
            {QStringLiteral("Here"), QStringLiteral("DM"), QStringLiteral("Canyon"), 1, 8});
        QVERIFY2(server_->Listen(QHostAddress(QString::fromLatin1(kLocalServer))),
                 qPrintable(server_->ErrorText()));
        notes_.clear();
        SetStderrSink([this](const QString& line) { notes_.append(line); });
    }

    void cleanup() {
        SetStderrSink({});
        scanner_.reset();
        server_.reset();
    }

    // After a pass that saw the server here, once; not again within 10 minutes; then again.
    void announcesAtMostOncePerTenMinutes() {
        HttpTestServer list;
        QVERIFY(list.IsListening());
        list.Enqueue(HttpTestServer::Reply(kAccepted));
        list.Enqueue(HttpTestServer::Reply(kAccepted));
        WriteSettings("updatehost=" + list.HostAndPort().toLatin1() + "\r\nannounce=1\r\n");
        ServerAnnouncer announcer(*scanner_, SettingsPath(), {2000ms, 5000ms});
        QSignalSpy finished(&announcer, &ServerAnnouncer::announceFinished);

        Pass(100000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        Pass(100000 + 60);
        Pass(100000 + 599);
        Pass(100000 + 600);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QCOMPARE(list.Requests().size(), 2);
        for (const QList<QVariant>& outcome : finished) {
            QCOMPARE(outcome.at(0).value<AnnounceOutcome>(), AnnounceOutcome::Taken);
        }
        QVERIFY2(list.Requests().first().startsWith("POST /announce HTTP/1.1\r\n"),
                 list.Requests().first().constData());
        QVERIFY(list.Requests().first().endsWith("\r\n\r\nhost="));
        QCOMPARE(notes_, QStringList());
    }

    // Off (the default) nothing is sent; switched on in the file, the next pass announces.
    void onlyWhileSwitchedOn() {
        HttpTestServer list;
        QVERIFY(list.IsListening());
        list.Enqueue(HttpTestServer::Reply(kAccepted));
        const QByteArray host = "updatehost=" + list.HostAndPort().toLatin1() + "\r\n";
        WriteSettings(host);
        ServerAnnouncer announcer(*scanner_, SettingsPath(), {2000ms, 5000ms});
        QSignalSpy finished(&announcer, &ServerAnnouncer::announceFinished);
        QSignalSpy considered(&announcer, &ServerAnnouncer::passConsidered);
        // Each pass's settings are read on the announcer's thread: the file changes only once
        // the pass before has been considered.
        Pass(5000);
        QTRY_COMPARE_WITH_TIMEOUT(considered.size(), 1, 10000);
        WriteSettings(host + "announce=0\r\n");
        Pass(6000);
        QTRY_COMPARE_WITH_TIMEOUT(considered.size(), 2, 10000);
        WriteSettings(host + "announce=yes ; on\r\n");
        Pass(6060);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.first().at(0).value<AnnounceOutcome>(), AnnounceOutcome::Taken);
        QCOMPARE(list.Requests().size(), 1);
    }

    // A refusal each time, then no list server at all: each kind is said on stderr once, in one
    // line, and every outcome still reaches the owner.
    void failuresAreSaidOncePerKind() {
        HttpTestServer list;
        QVERIFY(list.IsListening());
        list.Enqueue(HttpTestServer::Reply(kTooMany));
        list.Enqueue(HttpTestServer::Reply(kTooMany));
        WriteSettings("updatehost=" + list.HostAndPort().toLatin1() + "\r\nannounce=1\r\n");
        ServerAnnouncer announcer(*scanner_, SettingsPath(), {2000ms, 5000ms});
        QSignalSpy finished(&announcer, &ServerAnnouncer::announceFinished);
        Pass(0);
        Pass(600);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        WriteSettings("announce=1\r\n");
        Pass(1200);
        Pass(1260);  // nothing was sent: the next pass tries again
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 10000);

        QCOMPARE(finished.at(0).at(0).value<AnnounceOutcome>(), AnnounceOutcome::Refused);
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("HTTP/1.1 429 Too Many Requests"));
        QCOMPARE(finished.at(1).at(0).value<AnnounceOutcome>(), AnnounceOutcome::Refused);
        QCOMPARE(finished.at(2).at(0).value<AnnounceOutcome>(), AnnounceOutcome::NoListServer);
        QCOMPARE(finished.at(3).at(0).value<AnnounceOutcome>(), AnnounceOutcome::NoListServer);
        QCOMPARE(list.Requests().size(), 2);
        QCOMPARE(notes_.size(), 2);
        QVERIFY2(notes_.at(0).endsWith(QStringLiteral(": HTTP/1.1 429 Too Many Requests")),
                 qPrintable(notes_.at(0)));
        QVERIFY2(notes_.at(1).contains(QStringLiteral("updatehost=HOST[:PORT]")),
                 qPrintable(notes_.at(1)));
    }
};

QTEST_MAIN(TestServerAnnouncer)
#include "tst_serverannouncer.moc"
