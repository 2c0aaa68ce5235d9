// The programs answer --help and --version without a display and without starting a window:
// each is run with no window system to connect to, as from a bare terminal or a package build.
// The list server is among them where it is built.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "resources/resourcepaths.h"
#include "sources/programversion.h"

namespace {

constexpr int kProgramTimeoutMs = 30000;

}  // namespace

class TestCommandLines : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutADisplay_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("argument");
        const QList<std::pair<QString, QString>> programs{
            {QStringLiteral(ZERV_PATH), QStringLiteral("zerv")},
            {QStringLiteral(ZERV_QUERY_PATH), QStringLiteral("zerv-query")},
            {QStringLiteral(ZERV_EMULATOR_PATH), QStringLiteral("zerv-emulator")},
#ifdef ZERV_LISTD_PATH
            {QStringLiteral(ZERV_LISTD_PATH), QStringLiteral("zerv-listd")},
#endif
        };
        for (const auto& [program, name] : programs) {
            for (const char* argument : {"--help", "-h", "--version", "-v"}) {
                QTest::addRow("%s %s", qPrintable(name), argument) << program << name << argument;
            }
        }
        QTest::newRow("zerv hide --help")
            << QStringLiteral(ZERV_PATH) << QStringLiteral("zerv") << QStringLiteral("hide --help");
    }

    // Exit status 0, the answer on stdout, nothing on stderr; --help names the exit codes.
    void answersWithoutADisplay() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QString, argument);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(variable));
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, argument.split(u' '));
        QVERIFY2(process.waitForFinished(kProgramTimeoutMs), qPrintable(process.errorString()));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(err.isEmpty(), err.constData());
        QCOMPARE(process.exitCode(), 0);
        if (argument.endsWith(QStringLiteral("-v")) ||
            argument.endsWith(QStringLiteral("version"))) {
            QCOMPARE(out, QStringLiteral("%1 (Quellin) %2\n")
                              .arg(name, QString::fromLatin1(kProgramVersionText)));
            return;
        }
        QVERIFY2(out.startsWith(QStringLiteral("Usage: ") + name), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("--version")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("\nExit status:\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("\n  0  ")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("\n  2  ")) || out.contains(QStringLiteral("\n  1  ")),
                 qPrintable(out));
    }

    // The name zerv gives its desktop file (so that Wayland matches the window with the entry) is
    // the name of the entry that is installed and that the software-centre entry launches.
    void theDesktopFileNameNamesTheEntry() {
        const QString name = DesktopFileName();
        QFile entry(QStringLiteral(QUELLIN_SOURCE_DIR "/resources/") + name +
                    QStringLiteral(".desktop"));
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        const QByteArray text = entry.readAll();
        QVERIFY(text.contains("\nExec=zerv\n"));
        QVERIFY(text.contains("\nIcon=quellin\n"));
        const QDir resources(QStringLiteral(QUELLIN_SOURCE_DIR "/resources"));
        const QStringList metainfo = resources.entryList({QStringLiteral("*.metainfo.xml.in")});
        QCOMPARE(metainfo.size(), 1);
        QFile launcher(resources.filePath(metainfo.first()));
        QVERIFY(launcher.open(QIODevice::ReadOnly));
        QVERIFY(launcher.readAll().contains("<launchable type=\"desktop-id\">" + name.toLatin1() +
                                            ".desktop</launchable>"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
