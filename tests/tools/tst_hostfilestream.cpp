// zerv-query's host-file reader gives the same lines as the host list's own reader, however the
// blocks fall, and has no limit on the number of lines.
#include <QTemporaryDir>
#include <QTest>

#include "scan/hostlist.h"
#include "tests/support/testfiles.h"
#include "tools/hostfilestream.h"

namespace {

// Joins the blocks in the order they arrive, so the result can be compared with a read of the
// whole file; `blocks`, when given, counts the calls of the callback.
QStringList ReadInBlocks(const QString& path, int* blocks = nullptr) {
    QStringList lines;
    ReadHostFileInBlocks(path, [&lines, blocks](QStringList block) {
        lines.append(std::move(block));
        if (blocks != nullptr) {
            ++*blocks;
        }
    });
    return lines;
}

}  // namespace

class TestHostFileStream : public QObject {
    Q_OBJECT

private slots:
    void sameLinesAsTheHostList_data() {
        QTest::addColumn<QByteArray>("content");
        const qsizetype block = kHostFileBlockBytes;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("line ends of every kind")
            << QByteArray("a\r\nb\nc\rd\0e\r\n\r\n  \nlast", 24);
        // The CR lands at offset block - 1, the last byte of the first block, and its LF at offset
        // block, so a reader that ends a line at each of them would add an empty line between.
        QTest::newRow("CR LF across the block end")
            << QByteArray(QByteArray(block - 1, 'h') + "\r\nb\r\n");
        QTest::newRow("LF CR across the block end")
            << QByteArray(QByteArray(block - 1, 'h') + "\n\rb\r\n");
        // Here the CR LF takes offsets block - 2 and block - 1, so the second block starts cleanly
        // with "b".
        QTest::newRow("block ends with a line end")
            << QByteArray(QByteArray(block - 2, 'h') + "\r\nb");
        // The long line starts at offset 6 and ends at block + 6: its two parts have to be joined
        // into one line.
        QTest::newRow("line across the block end")
            << QByteArray("first\n" + QByteArray(block, 'h') + "\nlast\n");
        QTest::newRow("NUL at the block end")
            << QByteArray(QByteArray(block - 1, 'h') + QByteArray(1, '\0') + "\nb");
        QTest::newRow("Latin-1 bytes") << QByteArray("caf\xe9.example\r\n\xff\n");
        QByteArray many;
        for (int i = 0; i < 99000; ++i) {
            // The addresses start again after 65536 lines, and one line end in three is CR LF, so
            // the pairs fall at shifting offsets.
            many += "127.0." + QByteArray::number(i / 256 % 256) + '.' +
                    QByteArray::number(i % 256) + (i % 3 == 0 ? "\r\n" : "\n");
        }
        QTest::newRow("several blocks of short lines") << many;
    }

    void sameLinesAsTheHostList() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hosts.txt"));
        WriteFile(path, content);
        const QStringList expected = HostList::ReadHostFile(path);
        int blocks = 0;
        const QStringList lines = ReadInBlocks(path, &blocks);
        QCOMPARE(lines.size(), expected.size());
        QCOMPARE(lines, expected);
        // Guards against a callback for each line: content of block + 3 bytes may come in at most
        // 1 + 2 = 3 calls.
        QVERIFY(blocks <= content.size() / kHostFileBlockBytes + 2);
    }

    // Past the window's limit of lines: every line comes.
    void noLimitOfLines() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hosts.txt"));
        const QByteArray line = "127.1.2.3\n";
        // The same line over and over: the count checked below holds only if duplicates are kept
        // as well.
        WriteFile(path, line.repeated(kMaxHostLines + 1));
        const QStringList lines = ReadInBlocks(path);
        QCOMPARE(lines.size(), kMaxHostLines + 1);
        QCOMPARE(lines.last(), QStringLiteral("127.1.2.3"));
    }

    void aMissingFileIsAnError() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing.txt"));
        // The folder exists and only the file is missing; the FileError has to pass through
        // ReadInBlocks to the caller rather than end in an empty list.
        QVERIFY_THROWS_EXCEPTION(FileError, ReadInBlocks(path));
    }
};

QTEST_GUILESS_MAIN(TestHostFileStream)
#include "tst_hostfilestream.moc"
