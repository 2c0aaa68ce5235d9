// Opening the server window from another program: zerv-servers found on PATH (none beside this
// test) and started on its own, with a well-formed address only.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "servers/serverwindowlauncher.h"

// Puts a shell script named zerv-servers into a temporary directory at the front of PATH, then
// checks that the launcher finds it, starts it and gives it the right arguments. The script leaves
// its arguments in a file, which opens() waits for and compares; init() removes that file before
// each test and data row, so an earlier start cannot satisfy a later wait. The rows for the
// opener's frame compare the argument list directly and start no process. PATH belongs to the
// whole test process, so whatever changes it puts it back.
class TestServerWindowLauncher : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;

    QString ArgumentsFile() const { return dir_.filePath(QStringLiteral("arguments")); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // A stand-in zerv-servers, first on PATH, that writes down its arguments, one a line.
        const QString program = dir_.filePath(QStringLiteral("zerv-servers"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes under another name and renames the file when it is complete, so a test
        // that sees "arguments" never reads half of it. Started without arguments, printf still
        // uses its format once and writes a lone line break, which is the "\n" that opens()
        // expects for no arguments.
        file.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.new\"\n"
            "mv \"$(dirname \"$0\")/arguments.new\" \"$(dirname \"$0\")/arguments\"\n");
        // Closed before anything runs it: the bytes must be on disk, and Linux refuses to execute
        // a file that is still open for writing.
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        oldPath_ = qgetenv("PATH");
        // The old PATH stays behind the directory because the script itself needs dirname and mv
        // from it.
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
    }

    void cleanupTestCase() { qputenv("PATH", oldPath_); }

    void init() { QFile::remove(ArgumentsFile()); }

    void found() { QCOMPARE(ServerWindowProgram(), dir_.filePath(QStringLiteral("zerv-servers"))); }

    void opens_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("arguments");
        QTest::newRow("no server") << QString() << QByteArray("\n");
        QTest::newRow("a server") << QStringLiteral(" 192.0.2.7 ")
                                  << QByteArray("--server\n192.0.2.7\n");
        // Text that is no address does not stop the window from opening; it is dropped as a whole,
        // so not even its first word reaches the program.
        QTest::newRow("not an address")
            << QStringLiteral("192.0.2.7 --db /etc/passwd") << QByteArray("\n");
        QTest::newRow("an option") << QStringLiteral("--help") << QByteArray("\n");
    }

    void opens() {
        QFETCH(QString, address);
        QFETCH(QByteArray, arguments);
        QVERIFY(OpenServerWindow(address));
        // The program runs on its own, so OpenServerWindow can return before the script has
        // written anything; hence the polling.
        QTRY_VERIFY(QFile::exists(ArgumentsFile()));
        QFile file(ArgumentsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), arguments);
    }

    // The frame of the window it is opened from goes along as four numbers; an address that is
    // no address never does.
    void argumentsWithTheOpenersFrame_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<QRect>>("beside");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("neither") << QString() << std::optional<QRect>() << QStringList();
        QTest::newRow("a frame") << QString() << std::optional<QRect>(QRect(-5, 20, 424, 440))
                                 << QStringList{QStringLiteral("--beside"),
                                                QStringLiteral("-5,20,424,440")};
        QTest::newRow("both") << QStringLiteral("192.0.2.7")
                              << std::optional<QRect>(QRect(1, 2, 3, 4))
                              << QStringList{QStringLiteral("--server"),
                                             QStringLiteral("192.0.2.7"),
                                             QStringLiteral("--beside"), QStringLiteral("1,2,3,4")};
        // A default QRect has width 0 and height 0, and counts as no frame at all.
        QTest::newRow("an empty frame")
            << QString() << std::optional<QRect>(QRect()) << QStringList();
    }

    void argumentsWithTheOpenersFrame() {
        QFETCH(QString, address);
        QFETCH(std::optional<QRect>, beside);
        QFETCH(QStringList, arguments);
        QCOMPARE(ServerWindowArguments(address, beside), arguments);
    }

    void missingProgram() {
        qputenv("PATH", QFile::encodeName(QDir(dir_.path()).filePath(QStringLiteral("none"))));
        QVERIFY(ServerWindowProgram().isEmpty());
        QVERIFY(!OpenServerWindow());
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
    }
};

QTEST_GUILESS_MAIN(TestServerWindowLauncher)
#include "tst_serverwindowlauncher.moc"
