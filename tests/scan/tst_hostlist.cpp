// The host list: cleaning, destinations, and its file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "hostlist.h"
#include "textfile.h"

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestHostList : public QObject {
    Q_OBJECT

private slots:
    void blankLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("spaces") << "   " << true;
        QTest::newRow("one letter") << "a" << false;
        QTest::newRow("tab") << "\t" << false;
        QTest::newRow("space and tab") << " \t " << false;
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << false;
        QTest::newRow("padded host") << "  host  " << false;
    }

    void blankLine() {
        QFETCH(QString, line);
        QTEST(HostList::IsBlankLine(line), "blank");
    }

    void cleaning_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("afterBlank");
        QTest::addColumn<QStringList>("afterDuplicates");
        QTest::newRow("only blank lines")
            << QStringList{"", " ", "  "} << QStringList{} << QStringList{};
        QTest::newRow("three blank lines in a row")
            << QStringList{"a", "", "", "", "b"} << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("letter case folds, nearer the top stays")
            << QStringList{"Example.com", "x", "example.com", "example.com "}
            << QStringList{"Example.com", "x", "example.com", "example.com "}
            << QStringList{"Example.com", "x", "example.com "};
        QTest::newRow("three equal lines leave the first")
            << QStringList{"h", "h", "h"} << QStringList{"h", "h", "h"} << QStringList{"h"};
        QTest::newRow("only A-Z fold")
            << QStringList{QStringLiteral("\u00c9.com"), QStringLiteral("\u00e9.com")}
            << QStringList{QStringLiteral("\u00c9.com"), QStringLiteral("\u00e9.com")}
            << QStringList{QStringLiteral("\u00c9.com"), QStringLiteral("\u00e9.com")};
        QTest::newRow("tab line stays, order kept")
            << QStringList{"b", "\t", "a", "B", " ", "A"} << QStringList{"b", "\t", "a", "B", "A"}
            << QStringList{"b", "\t", "a"};
    }

    void cleaning() {
        QFETCH(QStringList, before);
        HostList list(before);
        list.RemoveBlankLines();
        QTEST(list.Lines(), "afterBlank");
        list.RemoveDuplicates();
        QTEST(list.Lines(), "afterDuplicates");
    }

    void appendKeepsTextUnchanged() {
        HostList list({"a"});
        list.Append(QString());
        list.Append(QStringLiteral("  spaced  "));
        QCOMPARE(list.Lines(), (QStringList{"a", "", "  spaced  "}));
    }

    void hostOf_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << "example.com"
                               << "example.com";
        QTest::newRow("CR LF inside") << "exa\r\nmple.com\r\n"
                                      << "example.com";
        QTest::newRow("lone CR and LF stay") << "a\rb\nc"
                                             << "a\rb\nc";
        QTest::newRow("spaces stay") << " a "
                                     << " a ";
    }

    void hostOf() {
        QFETCH(QString, line);
        QTEST(HostList::HostOf(line), "host");
    }

    void splitLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("blank lines kept")
            << QByteArray("\r\n\r\na\n\n") << QStringList{"", "", "a", ""};
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << QStringList{"a", "b"};
        QTest::newRow("bytes map to Latin-1")
            << QByteArray("h\xe9\xff") << QStringList{QStringLiteral("h\u00e9\u00ff")};
    }

    void splitLines() {
        QFETCH(QByteArray, bytes);
        QTEST(SplitLines(bytes), "lines");
    }

    void saveWritesCrLfAndLoadReadsItBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        const QStringList lines{"localhost", "", "  ", "Example.com", QStringLiteral("h\u00e9")};
        HostList(lines).Save(path);
        QCOMPARE(FileBytes(path), QByteArray("localhost\r\n\r\n  \r\nExample.com\r\nh\xe9\r\n"));

        HostList loaded({"old"});
        loaded.Load(path);
        QCOMPARE(loaded.Lines(), lines);
    }

    void saveReplacesTheWholeFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        WriteBytes(path, "a much longer old content\r\nthat must go\r\n");
        HostList({"new"}).Save(path);
        QCOMPARE(FileBytes(path), QByteArray("new\r\n"));
    }

    void loadAcceptsAnyLineEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        WriteBytes(path, "one\rtwo\nthree\r\nfour");
        HostList list;
        list.Load(path);
        QCOMPARE(list.Lines(), (QStringList{"one", "two", "three", "four"}));
    }

    void loadWithoutFileKeepsTheList() {
        QTemporaryDir dir;
        HostList list({"initial"});
        list.Load(dir.filePath(QStringLiteral("savedips.ini")));
        QCOMPARE(list.Lines(), QStringList{"initial"});
    }

    void unreadableFileRaisesAndKeepsTheList() {
        QTemporaryDir dir;
        // A folder where the file should be cannot be read as a file.
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        QVERIFY(QDir().mkdir(path));
        HostList list({"kept"});
        try {
            list.Load(path);
            QFAIL("Load of a folder succeeded");
        } catch (const FileError& error) {
            const QString prefix =
                QStringLiteral("Cannot open file \"%1\". ").arg(QDir::toNativeSeparators(path));
            QVERIFY2(error.Message().startsWith(prefix), qPrintable(error.Message()));
            QVERIFY(error.Message().size() > prefix.size());
        }
        QCOMPARE(list.Lines(), QStringList{"kept"});
    }

    void chosenMissingFileRaises() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("typed-name.txt"));
        try {
            HostList::ReadHostFile(path);
            QFAIL("reading a missing file succeeded");
        } catch (const FileError& error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("Cannot open file \"%1\". No such file or directory")
                         .arg(QDir::toNativeSeparators(path)));
        }
    }

    void unwritableFileRaisesAndLeavesTheOldOne() {
        QTemporaryDir dir;
        // A regular file where the folder should be: nothing can be created below it.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        WriteBytes(blocker, "keep me");
        const QString path = blocker + QStringLiteral("/savedips.ini");
        try {
            HostList({"x"}).Save(path);
            QFAIL("Save below a regular file succeeded");
        } catch (const FileError& error) {
            QVERIFY2(error.Message().startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                                    .arg(QDir::toNativeSeparators(path))),
                     qPrintable(error.Message()));
        }
        QCOMPARE(FileBytes(blocker), QByteArray("keep me"));
    }
};

QTEST_APPLESS_MAIN(TestHostList)
#include "tst_hostlist.moc"
