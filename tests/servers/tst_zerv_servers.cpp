// zerv-servers' command line, run as the user runs it: --help and --version answer without a
// display; a bad option or address is bad usage before any window.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

constexpr int kProgramTimeoutMs = 20000;

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs zerv-servers with `arguments` and no display at all.
Run RunServers(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZERV_SERVERS_PATH), arguments);
    Run run;
    if (!process.waitForFinished(kProgramTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

class TestZervServers : public QObject {
    Q_OBJECT

private slots:
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outHas");
        QTest::addColumn<QString>("errHas");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << QStringLiteral("--server <ADDRESS>") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                                   << QStringLiteral("zerv-servers 1.") << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0
                            << QStringLiteral("zerv-servers 1.") << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus")} << 2 << QString() << QStringLiteral("bogus");
        QTest::newRow("not an address")
            << QStringList{QStringLiteral("--server"), QStringLiteral("example.invalid")} << 2
            << QString() << QStringLiteral("IPv4");
        QTest::newRow("control characters escaped") << QStringList{QStringLiteral("--x\x1b[2J")}
                                                    << 2 << QString() << QStringLiteral("\\x1b");
    }

    void withoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, outHas);
        QFETCH(QString, errHas);
        const Run run = RunServers(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains(outHas), qPrintable(run.out));
        QVERIFY2(run.err.contains(errHas), qPrintable(run.err));
        QVERIFY(!run.err.contains(u'\x1b'));
    }
};

QTEST_GUILESS_MAIN(TestZervServers)
#include "tst_zerv_servers.moc"
