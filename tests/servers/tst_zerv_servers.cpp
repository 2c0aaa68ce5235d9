// zerv-servers' command line, run as the user runs it: --help and --version answer without a
// display, in the form of Quellin's other programs; a bad option or address is bad usage before
// any window; a second start hands over to the running window and ends.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built zerv-servers as a separate process and judges it by its exit code, its output
// and whether it keeps running. The rows of withoutDisplay go through RunServers, which removes
// the display settings, waits for the end and returns everything in a Run. secondStartHandsOver
// handles its processes itself, since one of them must stay alive while others come and go; all of
// them share one private environment, through which they find each other. The timeout here bounds
// each of these waits, so a program that hangs fails the test instead of blocking it.
constexpr int kProgramTimeoutMs = 20000;

struct Run {
    // Stays -1 when the program did not start, ran too long or crashed; no row expects that, so
    // each of these fails the comparison of exit codes.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs zerv-servers with `arguments` and no display at all.
Run RunServers(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run often sets it to "offscreen", which would let a window
    // open without a display and hide an answer that comes too late.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZERV_SERVERS_PATH), arguments);
    Run run;
    if (!process.waitForFinished(kProgramTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit) {
        // The second wait collects the killed process, so the QProcess is not destroyed while its
        // program still runs.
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
        // An empty expected text is contained in any output, so a row that leaves one empty makes
        // no demand on that stream.
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << QStringLiteral("--server <ADDRESS>") << QString();
        // The program's name, not the path it was started by, as the other programs say it.
        QTest::newRow("usage line")
            << QStringList{QStringLiteral("-h")} << 0
            << QStringLiteral("Usage: zerv-servers [options]\n") << QString();
        QTest::newRow("every option") << QStringList{QStringLiteral("--help")} << 0
                                      << QStringLiteral("--db <FILE>") << QString();
        QTest::newRow("version option") << QStringList{QStringLiteral("--help")} << 0
                                        << QStringLiteral("-v, --version") << QString();
        QTest::newRow("exit status") << QStringList{QStringLiteral("--help")} << 0
                                     << QStringLiteral("Exit status:\n  0  ") << QString();
        QTest::newRow("notifications key")
            << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Ctrl+N ") << QString();
        QTest::newRow("settings key")
            << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Ctrl+, ") << QString();
        QTest::newRow("close key")
            << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Ctrl+W ") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                                   << QStringLiteral("zerv-servers (Quellin) 1.") << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0
                            << QStringLiteral("zerv-servers (Quellin) 1.") << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus")} << 2 << QString() << QStringLiteral("bogus");
        QTest::newRow("not an address")
            << QStringList{QStringLiteral("--server"), QStringLiteral("example.invalid")} << 2
            << QString() << QStringLiteral("IPv4");
        // The argument holds a real escape character, the start of a terminal command that clears
        // the screen. The error message has to show it as the four characters \x1b.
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
        // Checked for every row: a raw escape character in the message would act on the user's
        // terminal.
        QVERIFY(!run.err.contains(u'\x1b'));
        QVERIFY2(!run.out.contains(QStringLiteral(ZERV_SERVERS_PATH)), qPrintable(run.out));
    }

    // One window per user: a later start, with a server or without, finds the running window,
    // hands over and ends at once; the running one goes on.
    void secondStartHandsOver() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        // Only the owner may enter the directory, as the XDG rules demand of XDG_RUNTIME_DIR; Qt
        // complains about one with wider permissions.
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This test needs a window that really runs, so it uses Qt's platform that draws off
        // screen. With configuration, data and runtime directories of its own, it neither finds a
        // window the user has open nor changes the user's files.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        const QStringList db{QStringLiteral("--db"), dir.filePath(QStringLiteral("h.sqlite"))};

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(ZERV_SERVERS_PATH), db);
        QVERIFY(first.waitForStarted());
        const QString lock = dir.filePath(QStringLiteral("config/Quellin/zerv-servers.lock"));
        // Started is not yet ready: a later start that came before the lock was taken could become
        // the one running window itself and never end.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), kProgramTimeoutMs);
        for (const QStringList& more :
             {QStringList{QStringLiteral("--server"), QStringLiteral("192.0.2.7")},
              QStringList{}}) {
            QProcess later;
            later.setProcessEnvironment(environment);
            later.start(QStringLiteral(ZERV_SERVERS_PATH), db + more);
            QVERIFY(later.waitForFinished(kProgramTimeoutMs));
            QCOMPARE(later.exitStatus(), QProcess::NormalExit);
            QCOMPARE(later.exitCode(), 0);
            // The later start ended with 0 and the first still runs, so it was the newcomer that
            // gave way.
            QCOMPARE(first.state(), QProcess::Running);
        }
        first.terminate();
        // Terminating only asks the program to end. If it does not, it is killed, and waited for
        // so that no process outlives the temporary directory it uses.
        if (!first.waitForFinished(kProgramTimeoutMs)) {
            first.kill();
            first.waitForFinished();
        }
    }
};

QTEST_GUILESS_MAIN(TestZervServers)
#include "tst_zerv_servers.moc"
