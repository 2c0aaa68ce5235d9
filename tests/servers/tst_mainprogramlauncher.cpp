// Handing hosts to Quellin's host list from the server window: zerv found on PATH (none beside
// this test) and started on its own with "--add-host ADDRESS" for each well-formed address only.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "servers/mainprogramlauncher.h"

class TestMainProgramLauncher : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;

    QString ArgumentsFile() const { return dir_.filePath(QStringLiteral("arguments")); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // A stand-in zerv, first on PATH, that writes down its arguments, one a line.
        const QString program = dir_.filePath(QStringLiteral("zerv"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.new\"\n"
            "mv \"$(dirname \"$0\")/arguments.new\" \"$(dirname \"$0\")/arguments\"\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
    }

    void cleanupTestCase() { qputenv("PATH", oldPath_); }

    void init() { QFile::remove(ArgumentsFile()); }

    void found() { QCOMPARE(MainProgram(), dir_.filePath(QStringLiteral("zerv"))); }

    void arguments_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("two") << QStringList{"10.77.0.1", " 192.168.1.20 "}
                             << QStringList{"--add-host", "10.77.0.1", "--add-host",
                                            "192.168.1.20"};
        QTest::newRow("each once")
            << QStringList{"10.77.0.1", "10.77.0.1"} << QStringList{"--add-host", "10.77.0.1"};
        QTest::newRow("no names, options or ports")
            << QStringList{"example.org",     "--help",     "hide", "10.77.0.1 --add-host 1.2.3.4",
                           "10.77.0.1:19400", "10.77.0.256"}
            << QStringList{};
    }
    void arguments() {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, arguments);
        QCOMPARE(AddHostArguments(addresses), arguments);
    }

    void startsZervWithTheHosts() {
        QVERIFY(AddToMainHostList({QStringLiteral("10.77.0.1"), QStringLiteral("evil; rm -rf"),
                                   QStringLiteral("10.77.0.2")}));
        QTRY_VERIFY(QFile::exists(ArgumentsFile()));
        QFile file(ArgumentsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("--add-host\n10.77.0.1\n--add-host\n10.77.0.2\n"));
    }

    // Nothing well-formed to hand on: zerv is not started at all.
    void nothingToAddStartsNothing() {
        QVERIFY(!AddToMainHostList({QStringLiteral("not an address")}));
        QVERIFY(!AddToMainHostList({}));
    }
};

QTEST_GUILESS_MAIN(TestMainProgramLauncher)
#include "tst_mainprogramlauncher.moc"
