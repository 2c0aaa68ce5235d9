// The bounded resolver against stand-in name servers on loopback: answers, silent servers, names
// that never leave the machine, and the end of a context or of the resolver while look-ups run.
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "scan/aresresolver.h"
#include "scan/scanner.h"
#include "tests/support/standinnameserver.h"

using namespace std::chrono_literals;

namespace {

// The answers of a series of look-ups, as they come.
struct Answers {
    std::vector<std::optional<QHostAddress>> received;
    HostResolver::Done Collector() {
        return [this](const std::optional<QHostAddress>& address) { received.push_back(address); };
    }
    int Count() const { return int(received.size()); }
};

QList<QHostAddress> AddressesOf(const QStringList& texts) {
    QList<QHostAddress> addresses;
    for (const QString& text : texts) {
        addresses.append(QHostAddress(text));
    }
    return addresses;
}

}  // namespace

class TestAresResolver : public QObject {
    Q_OBJECT

private slots:
    void answeredNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("records");  // the server's A records; none: no such name
        QTest::addColumn<QString>("expected");     // empty: the look-up fails
        QTest::newRow("one address") << "games.test" << QStringList{"127.7.0.1"} << "127.7.0.1";
        QTest::newRow("the first of several")
            << "many.test" << QStringList{"127.7.0.2", "127.7.0.3", "127.7.0.4"} << "127.7.0.2";
        QTest::newRow("letter case and final dot")
            << "Games.TEST." << QStringList{"127.7.0.5"} << "127.7.0.5";
        QTest::newRow("no such name") << "gone.test" << QStringList{} << "";
    }

    // An answer, or a "no such name", comes as soon as the server gives it, not at the deadline.
    void answeredNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, records);
        QFETCH(QString, expected);
        StandInNameServer server;
        QVERIFY(server.IsListening());
        QString served = name;
        if (served.endsWith(u'.')) {
            served.chop(1);
        }
        server.Answer(served, AddressesOf(records));
        AresResolver resolver({server.Address(), 3000ms});
        QObject context;
        Answers answers;
        QElapsedTimer clock;
        clock.start();
        resolver.Lookup(name, &context, answers.Collector());
        QCOMPARE(answers.Count(), 0);  // never from inside the call
        QTRY_COMPARE_WITH_TIMEOUT(answers.Count(), 1, 5000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(answers.received[0].has_value(), !expected.isEmpty());
        if (!expected.isEmpty()) {
            QCOMPARE(answers.received[0]->toString(), expected);
        }
        QCOMPARE(server.QueriedNames().size(), 1);
        QTest::qWait(100);
        QCOMPARE(answers.Count(), 1);
    }

    void silentServersCostOneDeadline_data() {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("servers");
        QTest::newRow("200 names, one server") << 200 << 1;
        // c-ares alone would try each server twice, about eight seconds in all.
        QTest::newRow("20 names, three servers") << 20 << 3;
    }

    // Name servers that never answer: every look-up fails, all of them within one deadline of the
    // first, however many names there are.
    void silentServersCostOneDeadline() {
        QFETCH(int, names);
        QFETCH(int, servers);
        std::vector<std::unique_ptr<StandInNameServer>> silent;
        QStringList addresses;
        for (int k = 0; k < servers; ++k) {
            silent.push_back(std::make_unique<StandInNameServer>());
            QVERIFY(silent.back()->IsListening());
            addresses.append(silent.back()->Address());
        }
        const auto deadline = 3000ms;
        AresResolver resolver({addresses.join(u','), deadline});
        QObject context;
        Answers answers;
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < names; ++k) {
            resolver.Lookup(QStringLiteral("dead%1.test").arg(k), &context, answers.Collector());
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.Count(), names, 10000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed < deadline.count() + 1500, qPrintable(QString::number(elapsed)));
        for (const auto& answer : answers.received) {
            QVERIFY(!answer.has_value());
        }
        // Every name was asked for, none waited for another.
        QVERIFY(silent.front()->QueriedNames().size() >= names);
    }

    void reservedNamesNeverLeave_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("under .invalid") << "server1.invalid";
        QTest::newRow("under .INVALID, final dot") << "A.INVALID.";
        QTest::newRow("invalid itself") << "invalid";
    }

    void reservedNamesNeverLeave() {
        QFETCH(QString, name);
        StandInNameServer server;
        QVERIFY(server.IsListening());
        server.Answer(name, AddressesOf({QStringLiteral("127.7.1.1")}));
        AresResolver resolver({server.Address(), 3000ms});
        QObject context;
        Answers answers;
        resolver.Lookup(name, &context, answers.Collector());
        QCOMPARE(answers.Count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers.Count(), 1, 1000);
        QVERIFY(!answers.received[0].has_value());
        QTest::qWait(100);
        QVERIFY(server.QueriedNames().isEmpty());
    }

    // The hosts file is read before any name server is asked.
    void hostsFileFirst() {
        StandInNameServer silent;
        QVERIFY(silent.IsListening());
        AresResolver resolver({silent.Address(), 3000ms});
        QObject context;
        Answers answers;
        resolver.Lookup(QStringLiteral("localhost"), &context, answers.Collector());
        QCOMPARE(answers.Count(), 0);  // never from inside the call, not even from the file
        QTRY_COMPARE_WITH_TIMEOUT(answers.Count(), 1, 1000);
        QVERIFY(answers.received[0].has_value());
        QCOMPARE(answers.received[0]->toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(silent.QueriedNames().isEmpty());
    }

    void contextEndsFirst_data() {
        QTest::addColumn<bool>("serverAnswers");
        QTest::addColumn<int>("endAfterMs");
        QTest::newRow("silent server, ended while waiting") << false << 200;
        QTest::newRow("answering server, ended at once") << true << 0;
    }

    // A context that ends first is never called back; the resolver goes on serving others.
    void contextEndsFirst() {
        QFETCH(bool, serverAnswers);
        QFETCH(int, endAfterMs);
        StandInNameServer server;
        QVERIFY(server.IsListening());
        if (serverAnswers) {
            server.Answer(QStringLiteral("games.test"), AddressesOf({QStringLiteral("127.7.2.1")}));
        }
        AresResolver resolver({server.Address(), 500ms});
        auto context = std::make_unique<QObject>();
        Answers answers;
        for (int k = 0; k < 5; ++k) {
            resolver.Lookup(QStringLiteral("games.test"), context.get(), answers.Collector());
        }
        if (endAfterMs > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!server.QueriedNames().isEmpty(), 1000);
            QTest::qWait(endAfterMs);
        }
        context.reset();
        QTest::qWait(800);  // past the deadline
        QCOMPARE(answers.Count(), 0);

        server.Answer(QStringLiteral("next.test"), AddressesOf({QStringLiteral("127.7.2.2")}));
        QObject next;
        resolver.Lookup(QStringLiteral("next.test"), &next, answers.Collector());
        QTRY_COMPARE_WITH_TIMEOUT(answers.Count(), 1, 1000);
        QCOMPARE(answers.received[0]->toString(), QStringLiteral("127.7.2.2"));
    }

    // A callback may end its own context: the look-ups still out are never called back.
    void callbackEndsItsContext() {
        StandInNameServer server;
        QVERIFY(server.IsListening());
        server.Answer(QStringLiteral("games.test"), AddressesOf({QStringLiteral("127.7.3.1")}));
        AresResolver resolver({server.Address(), 500ms});
        auto* context = new QObject;
        const QPointer<QObject> watched(context);
        int calls = 0;
        for (int k = 0; k < 3; ++k) {
            resolver.Lookup(QStringLiteral("games.test"), context,
                            [&calls, context](const std::optional<QHostAddress>&) {
                                ++calls;
                                delete context;
                            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 1000);
        QVERIFY(watched.isNull());
        QTest::qWait(800);
        QCOMPARE(calls, 1);
    }

    // A callback may start the next look-up on the same context.
    void callbackLooksUpAgain() {
        StandInNameServer server;
        QVERIFY(server.IsListening());
        server.Answer(QStringLiteral("one.test"), AddressesOf({QStringLiteral("127.7.4.1")}));
        server.Answer(QStringLiteral("two.test"), AddressesOf({QStringLiteral("127.7.4.2")}));
        AresResolver resolver({server.Address(), 1000ms});
        QObject context;
        Answers answers;
        resolver.Lookup(
            QStringLiteral("one.test"), &context, [&](const std::optional<QHostAddress>& address) {
                answers.received.push_back(address);
                resolver.Lookup(QStringLiteral("two.test"), &context, answers.Collector());
            });
        QTRY_COMPARE_WITH_TIMEOUT(answers.Count(), 2, 2000);
        QCOMPARE(answers.received[0]->toString(), QStringLiteral("127.7.4.1"));
        QCOMPARE(answers.received[1]->toString(), QStringLiteral("127.7.4.2"));
    }

    // Ending the resolver with look-ups out takes no waiting, and nothing is called afterwards.
    void resolverEndsWithLookUpsOut() {
        StandInNameServer silent;
        QVERIFY(silent.IsListening());
        auto resolver =
            std::make_unique<AresResolver>(AresResolverSettings{silent.Address(), 500ms});
        QObject context;
        Answers answers;
        for (int k = 0; k < 200; ++k) {
            resolver->Lookup(QStringLiteral("dead%1.test").arg(k), &context, answers.Collector());
        }
        QTRY_VERIFY_WITH_TIMEOUT(silent.QueriedNames().size() >= 200, 2000);
        QElapsedTimer clock;
        clock.start();
        resolver.reset();
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(800);
        QCOMPARE(answers.Count(), 0);
    }

    // A pass over 200 names that no name server answers ends within a few seconds.
    void passWithDeadNames() {
        StandInNameServer silent;
        QVERIFY(silent.IsListening());
        const auto deadline = 3000ms;
        ScanTimings timings;
        timings.replyWindow = 300ms;
        Scanner scanner(
            std::make_shared<AresResolver>(AresResolverSettings{silent.Address(), deadline}),
            std::make_shared<SteadyClock>(), timings);
        QStringList lines;
        for (int k = 0; k < 200; ++k) {
            lines.append(QStringLiteral("dead%1.test").arg(k));
        }
        int failed = 0;
        bool finished = false;
        connect(&scanner, &Scanner::hostFailed, this, [&failed] { ++failed; });
        connect(&scanner, &Scanner::passFinished, this, [&finished] { finished = true; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(scanner.RunScan(HostList(lines)));
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed < deadline.count() + 1500, qPrintable(QString::number(elapsed)));
        QCOMPARE(failed, 200);
    }
};

QTEST_GUILESS_MAIN(TestAresResolver)
#include "tst_aresresolver.moc"
