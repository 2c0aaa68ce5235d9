// The system's requests to end arrive as a Qt signal on the event loop, and the real program
// saves like Exit when it gets one.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "core/singleinstance.h"
#include "core/terminationsignals.h"

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void arrivesOnTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
#ifdef Q_OS_UNIX
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
#endif
    }

    void arrivesOnTheEventLoop() {
#ifdef Q_OS_UNIX
        QFETCH(int, signalNumber);
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
        // Without the handler this would end the test program.
        QCOMPARE(std::raise(signalNumber), 0);
        QTRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), signalNumber);
#else
        QSKIP("SIGTERM and SIGHUP are Unix signals");
#endif
    }

    // The real program, ended by SIGTERM as a session manager ends it, saves its settings and
    // its host list as at Exit.
    void theProgramSavesWhenTerminated_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window shown") << QStringList{};
        QTest::newRow("started hidden") << QStringList{"hide"};
    }

    void theProgramSavesWhenTerminated() {
#ifdef Q_OS_UNIX
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString folder = home.filePath(QStringLiteral("config/Quellin"));
        QVERIFY(QDir().mkpath(folder));
        // Nothing goes to the network: no version check, no rescan, a loopback host.
        WriteBytes(folder + "/qulnsettings.ini",
                   "[settings]\nautocheck=0\nautoupdate=0\nautostart=0\nplaysound=0\n");
        WriteBytes(folder + "/savedips.ini", "127.0.0.1\nlocalhost\n");

        QProcess zerv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        zerv.setProcessEnvironment(environment);
        zerv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zerv.start(QStringLiteral(QUELLIN_ZERV), arguments);
        QVERIFY(zerv.waitForStarted());

        // The program is up and its event loop runs once it answers a later start.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const SingleInstance probe(folder);
        QVERIFY(QTest::qWaitFor([&] { return probe.HandOver(false, 300); }, 20000));

        zerv.terminate();  // SIGTERM
        QVERIFY(zerv.waitForFinished(10000));
        QCOMPARE(zerv.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zerv.exitCode(), 0);
        // Saved as at Exit: the list in its saved form, the settings with every key.
        QCOMPARE(ReadBytes(folder + "/savedips.ini"), QByteArray("127.0.0.1\r\nlocalhost\r\n"));
        QCOMPARE(ReadBytes(folder + "/qulnsettings.ini"),
                 QByteArray("[settings]\nautocheck=0\nautoupdate=0\nautostart=0\nplaysound=0\n"));
#else
        QSKIP("SIGTERM is a Unix signal");
#endif
    }

private:
    static void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    static QByteArray ReadBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
