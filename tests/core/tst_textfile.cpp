// Text files: splitting lines (CR, LF, CR LF, and the two rules for a NUL byte), sizes in
// messages, and writing that never destroys the old file.
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>
#include <csignal>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

#include "core/textfile.h"
#include "tests/support/testfiles.h"

namespace {

#ifndef Q_OS_WIN
// While alive, the process may not write files larger than `bytes`: a write past that fails
// (EFBIG) instead of ending the process, like a full disk or a quota does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};
#endif

}  // namespace

class TestTextFile : public QObject {
    Q_OBJECT

private slots:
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

    void nulRule_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("endsText");
        QTest::addColumn<QStringList>("endsLine");
        QTest::newRow("NUL inside a line")
            << QByteArray("a\0b\r\nc", 6) << QStringList{"a"} << QStringList{"a", "b", "c"};
        QTest::newRow("NUL at the end")
            << QByteArray("a\r\nb\0", 5) << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("NUL first") << QByteArray("\0a", 2) << QStringList{} << QStringList{"", "a"};
        QTest::newRow("two NULs are two ends")
            << QByteArray("a\0\0b", 4) << QStringList{"a"} << QStringList{"a", "", "b"};
        QTest::newRow("NUL then CR LF is two ends")
            << QByteArray("a\0\r\nb", 5) << QStringList{"a"} << QStringList{"a", "", "b"};
        QTest::newRow("NUL-padded tail") << QByteArray("one\r\n\0\0two\r\n", 12)
                                         << QStringList{"one"} << QStringList{"one", "", "", "two"};
        QTest::newRow("no NUL: the same lines")
            << QByteArray("a\rb\nc\r\n") << QStringList{"a", "b", "c"}
            << QStringList{"a", "b", "c"};
    }

    void nulRule() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, endsText);
        QFETCH(QStringList, endsLine);
        QCOMPARE(SplitLines(bytes, NulByte::EndsText), endsText);
        QCOMPARE(SplitLines(bytes, NulByte::EndsLine), endsLine);
        QCOMPARE(CountLines(bytes, NulByte::EndsText), endsText.size());
        QCOMPARE(CountLines(bytes, NulByte::EndsLine), endsLine.size());
    }

    void byteSizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 bytes";
        QTest::newRow("under a KB") << qint64(1023) << "1023 bytes";
        QTest::newRow("one KB") << qint64(1024) << "1 KB";
        QTest::newRow("one and a half KB") << qint64(1536) << "1.5 KB";
        QTest::newRow("8 MB") << qint64(8) * 1024 * 1024 << "8 MB";
        QTest::newRow("one byte over 8 MB is rounded up")
            << qint64(8) * 1024 * 1024 + 1 << "8.1 MB";
        QTest::newRow("200 MB") << qint64(200) * 1024 * 1024 << "200 MB";
    }

    void byteSizeText() {
        QFETCH(qint64, bytes);
        QTEST(ByteSizeText(bytes), "text");
    }

    // A write that fails part-way (here: past the allowed file size) leaves the old file whole;
    // writing in place would leave it cut short.
    void aWriteThatFailsPartWayKeepsTheOldFile() {
#ifdef Q_OS_WIN
        QSKIP("Windows has no per-process file size limit to make a write fail part-way");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("savedips.ini"));
        const QByteArray old("one.example\r\ntwo.example\r\n");
        WriteFile(path, old);
        const QByteArray large(1024 * 1024, 'h');
        {
            const FileSizeLimit limit(64 * 1024);
            // The failure is reported, never taken for a save.
            QVERIFY_THROWS_EXCEPTION(FileError, WriteFileAtomically(path, large));
        }
        QCOMPARE(FileBytes(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"savedips.ini"});
        // Without the limit the same write goes through.
        WriteFileAtomically(path, large);
        QCOMPARE(FileBytes(path), large);
#endif
    }
};

QTEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
