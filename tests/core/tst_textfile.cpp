// Text files: splitting lines (CR, LF, CR LF, and the two rules for a NUL byte), sizes in
// messages, and writing that never destroys the old file.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "core/textfile.h"
#include "tests/support/errormessage.h"
#include "tests/support/testfiles.h"

namespace {

#ifndef Q_OS_WIN
// While alive, the process may not write files larger than `bytes`: a write past that fails
// (EFBIG) instead of ending the process, like a full disk or a quota does.
class FileSizeLimit {
public:
    // The order matters: SIGXFSZ is ignored before the limit drops, because its default action
    // would end the process at the first oversized write. Both settings hold for the whole
    // process, so writes on other threads are limited too.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse: the old limit returns first, so there is no moment with the low limit and
    // the default signal action together.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the saved state a second time, at the end of its own life, so there is
    // exactly one owner.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};
#endif

}  // namespace

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row. Slots
// without one run once.
class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void splitLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // A line end closes a line rather than separating two, so the final CR LF adds no empty
        // third line.
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("blank lines kept")
            << QByteArray("\r\n\r\na\n\n") << QStringList{"", "", "a", ""};
        // Only CR followed by LF counts as one end. Here LF closes "a", CR closes an empty line,
        // and "b" is left.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        // The length is passed because the constructor would otherwise stop at the NUL. All 7
        // bytes go in, and "c" and "d" must not come out.
        QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << QStringList{"a", "b"};
        QTest::newRow("bytes map to Latin-1")
            << QByteArray("h\xe9\xff") << QStringList{QStringLiteral("h\u00e9\u00ff")};
    }

    void splitLines() {
        QFETCH(QByteArray, bytes);
        // Called without a rule, so this also pins the default: a NUL ends the text. QTEST
        // compares the result with the row's "lines" column.
        QTEST(SplitLines(bytes), "lines");
    }

    // Each row gives the same bytes under both rules: `endsText` drops everything from the first
    // NUL on, `endsLine` treats each NUL as one more line end.
    void nulRule_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("endsText");
        QTest::addColumn<QStringList>("endsLine");
        QTest::newRow("NUL inside a line")
            << QByteArray("a\0b\r\nc", 6) << QStringList{"a"} << QStringList{"a", "b", "c"};
        QTest::newRow("NUL at the end")
            << QByteArray("a\r\nb\0", 5) << QStringList{"a", "b"} << QStringList{"a", "b"};
        // With nothing before the NUL, the first rule gives no line at all, not one empty line.
        // The second closes an empty line and goes on to "a".
        QTest::newRow("NUL first") << QByteArray("\0a", 2) << QStringList{} << QStringList{"", "a"};
        QTest::newRow("two NULs are two ends")
            << QByteArray("a\0\0b", 4) << QStringList{"a"} << QStringList{"a", "", "b"};
        // A NUL never merges with the CR LF after it: the NUL closes "a", and CR LF then closes an
        // empty line.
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
        // The count has to agree with the split under either rule, so the expected number comes
        // from the same columns.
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
        // 8388609 bytes is barely over 8 MB. Rounding to the nearest tenth would print "8 MB", the
        // same text as the row above.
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
        // 1 MB against a limit of 64 KB: the write can start but cannot finish.
        const QByteArray large(1024 * 1024, 'h');
        {
            // Lives only in this inner block, so the normal limit is back before the file is
            // checked and written again.
            const FileSizeLimit limit(64 * 1024);
            // The failure is reported, never taken for a save.
            QVERIFY_THROWS_EXCEPTION(FileError, WriteFileAtomically(path, large));
        }
        QCOMPARE(FileBytes(path), old);
        // The failed attempt must not leave a partial file listed beside the old one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"savedips.ini"});
        // Without the limit the same write goes through.
        WriteFileAtomically(path, large);
        QCOMPARE(FileBytes(path), large);
#endif
    }

    // Only a regular file is read: anything else is refused at once, with a message naming it,
    // and never blocks (a named pipe without a writer would block in open for good).
    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("socket") << "socket";
        QTest::newRow("device") << "device";
        QTest::newRow("link to a device") << "link to device";
        QTest::newRow("link to a named pipe") << "link to fifo";
        QTest::newRow("folder") << "folder";
    }

    void onlyRegularFilesAreRead() {
#ifdef Q_OS_WIN
        QSKIP("pipes, sockets and devices in the file system are a Unix matter");
#else
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // Made for every row, since the release step further down opens it whatever the kind.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = dir.filePath(QStringLiteral("qulnsettings.ini"));
        int listening = -1;
        if (kind == "fifo") {
            path = fifo;
        } else if (kind == "socket") {
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // Binding creates the socket's entry in the folder, which is all this row needs;
            // nothing listens or connects.
            QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else if (kind == "device") {
            // A device such as this reports size 0 yet never runs out of bytes, so a size check
            // alone would let it through.
            path = QStringLiteral("/dev/zero");
        } else if (kind == "link to device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == "link to fifo") {
            QVERIFY(QFile::link(fifo, path));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        // Runs on its own thread so that a read that blocks can be noticed after two seconds
        // instead of hanging the test.
        std::future<QString> read = std::async(std::launch::async, [path] {
            return ErrorMessageOf<RefusedFileError>([&] { ReadFileWithin(path, 1024); });
        });
        const bool quick = read.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        // O_NONBLOCK keeps this open from blocking in turn when no reader is waiting.
        if (!quick) {
            // Let a reader stuck in open go, so that the test ends.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            ::close(writer);
        }
        // Fetched after the release above, as get() would otherwise wait on a stuck reader. The
        // checks come after the socket is closed because a failing QVERIFY returns at once.
        const QString message = read.get();
        if (listening >= 0) {
            ::close(listening);
        }
        QVERIFY(quick);
        QCOMPARE(message, NotARegularFileMessage(path));
        // Looks for the absolute path itself, since the comparison above would also pass if the
        // expected message lacked it.
        QVERIFY2(message.contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
                 qPrintable(message));
#endif
    }

    // A regular file over the limit is refused by its size, before any byte is read.
    void aLargeFileIsRefusedBySize() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(1024) * 1024 * 1024));  // sparse: no disk space used
        }
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ErrorMessageOf<RefusedFileError>([&] { ReadFileWithin(path, 1024); }),
                 FileTooLargeMessage(path, qint64(1024) * 1024 * 1024, 1024));
        // Reading 1 GB would normally take far longer than opening the file and asking its size.
        QVERIFY(clock.elapsed() < 1000);
        const QString small = dir.filePath(QStringLiteral("small"));
        // The limit is inclusive: exactly 1024 bytes pass a limit of 1024.
        WriteFile(small, QByteArray(1024, 'x'));
        QCOMPARE(ReadFileWithin(small, 1024), QByteArray(1024, 'x'));
    }
};

QTEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
