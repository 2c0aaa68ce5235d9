// The system's requests to end arrive as a Qt signal on the event loop, and the real program
// saves like Exit when it gets one.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/singleinstance.h"
#include "app/terminationsignals.h"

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
        Session session;
        QProcess zerv;
        session.Start(zerv, arguments, {{ "QT_QPA_PLATFORM", "offscreen" }});
        QVERIFY(session.WaitUntilRunning());
        zerv.terminate();  // SIGTERM
        QVERIFY(zerv.waitForFinished(10000));
        QCOMPARE(zerv.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zerv.exitCode(), 0);
        session.VerifySaved();
#else
        QSKIP("SIGTERM is a Unix signal");
#endif
    }

    // Files that cannot be written when the system ends the program: it ends all the same, at
    // once, without a box that nobody would answer, and says on stderr which file was not saved
    // and why, one line each.
    void theProgramEndsWhenItCannotSave_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("readOnlyFolder");  // else: the files are a pipe and a folder
#ifdef Q_OS_UNIX
        QTest::newRow("SIGTERM, a pipe and a folder") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP, a pipe and a folder") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM, a read-only folder") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP, a read-only folder") << int(SIGHUP) << true;
#endif
    }

    void theProgramEndsWhenItCannotSave() {
#ifdef Q_OS_UNIX
        QFETCH(int, signalNumber);
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && ::geteuid() == 0) {
            QSKIP("root writes into a read-only folder");
        }
        Session session;
        QProcess zerv;
        session.Start(zerv, {}, {{ "QT_QPA_PLATFORM", "offscreen" }}, QProcess::SeparateChannels);
        QVERIFY(session.WaitUntilRunning());
        const QString settingsPath = session.Folder() + "/qulnsettings.ini";
        const QString hostsPath = session.Folder() + "/savedips.ini";
        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(session.Folder(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY(QFile::remove(settingsPath));
            QCOMPARE(::mkfifo(QFile::encodeName(settingsPath).constData(), 0600), 0);
            QVERIFY(QFile::remove(hostsPath));
            QVERIFY(QDir().mkdir(hostsPath));
        }
        QCOMPARE(::kill(static_cast<pid_t>(zerv.processId()), signalNumber), 0);
        const bool ended = zerv.waitForFinished(10000);
        QFile::setPermissions(session.Folder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(ended);
        QCOMPARE(zerv.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zerv.exitCode(), 0);
        const QStringList lines =
            QString::fromLocal8Bit(zerv.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        const auto lineNaming = [&lines](const QString& path) {
            const QString name = QDir::toNativeSeparators(path);
            const QStringList naming = lines.filter(name);
            return naming.size() == 1 ? naming.first() : QString();
        };
        const QString settingsLine = lineNaming(settingsPath);
        const QString hostsLine = lineNaming(hostsPath);
        QVERIFY2(!settingsLine.isEmpty() && !hostsLine.isEmpty(), qPrintable(lines.join(u'\n')));
        // Why, after the name: the system's words.
        const QString why = readOnlyFolder ? QStringLiteral("Permission denied")
                                           : QStringLiteral("not a regular file");
        QVERIFY2(settingsLine.contains(why), qPrintable(settingsLine));
        QVERIFY2(hostsLine.contains(readOnlyFolder ? why : QStringLiteral("directory")),
                 qPrintable(hostsLine));
#else
        QSKIP("SIGTERM and SIGHUP are Unix signals");
#endif
    }

    // The X server goes away under the running program (the session ended, the server was
    // killed): Qt ends the program, and the window is saved first.
    void theProgramSavesWhenTheDisplayGoes() {
#ifdef Q_OS_UNIX
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            QSKIP("no Xvfb here");
        }
        QProcess server;
        server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        QVERIFY(server.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 10000));
        const QByteArray display = server.readLine().trimmed();
        QVERIFY(!display.isEmpty());

        Session session;
        QProcess zerv;
        session.Start(zerv, {},
                      {{"QT_QPA_PLATFORM", "xcb"},
                       { "DISPLAY",
                         ":" + QString::fromLatin1(display) }});
        QVERIFY(session.WaitUntilRunning());
        server.kill();
        QVERIFY(server.waitForFinished(5000));
        QVERIFY(zerv.waitForFinished(10000));
        session.VerifySaved();
#else
        QSKIP("the X server is a Unix matter");
#endif
    }

private:
    // A user's configuration with a host list and settings that have not been written by the
    // program yet, and the program started on it.
    class Session {
    public:
        Session() {
            QFile::setPermissions(runtime_.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir().mkpath(Folder());
            // Nothing goes to the network: no version check, no rescan, loopback hosts.
            WriteBytes(Folder() + "/qulnsettings.ini", kSettings);
            WriteBytes(Folder() + "/savedips.ini", "127.0.0.1\nlocalhost\n");
        }

        QString Folder() const { return home_.filePath(QStringLiteral("config/Quellin")); }

        void Start(QProcess& zerv, const QStringList& arguments,
                   const QList<QPair<QString, QString>>& variables,
                   QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) const {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                               home_.filePath(QStringLiteral("config")));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
            // The history the program keeps stays in the test's folder too.
            environment.insert(QStringLiteral("XDG_DATA_HOME"),
                               home_.filePath(QStringLiteral("data")));
            for (const auto& [name, value] : variables) {
                environment.insert(name, value);
            }
            zerv.setProcessEnvironment(environment);
            zerv.setProcessChannelMode(channels);
            zerv.start(QStringLiteral(QUELLIN_ZERV), arguments);
        }

        // The program is up and its event loop runs once it answers a later start.
        bool WaitUntilRunning() const {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
            const SingleInstance probe(Folder());
            return QTest::qWaitFor([&] { return probe.HandOver(false, 300); }, 20000);
        }

        // Saved as at Exit: the list in its saved form, the settings as they were.
        void VerifySaved() const {
            QCOMPARE(ReadBytes(Folder() + "/savedips.ini"),
                     QByteArray("127.0.0.1\r\nlocalhost\r\n"));
            QCOMPARE(ReadBytes(Folder() + "/qulnsettings.ini"), kSettings);
        }

    private:
        static inline const QByteArray kSettings =
            "[settings]\nautocheck=0\nautoupdate=0\nautostart=0\nplaysound=0\n";
        QTemporaryDir home_;
        QTemporaryDir runtime_;
    };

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
