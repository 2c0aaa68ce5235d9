// One Quellin per user: the first start owns the instance, a later one hands over to it; a lock
// that nobody answers for never keeps the program from starting.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>

#include "app/singleinstance.h"
#include "core/configpaths.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// Short waits, so that a lock nobody answers for is taken over quickly.
const SingleInstance::Timings kQuick{1000, 300, 20, 100};

// Waits for `work`, run on another thread, while this thread's event loop goes on: a later start
// is a process of its own, and the running instance must be able to answer meanwhile.
template <typename Result>
Result WhileRunning(std::function<Result()> work) {
    std::future<Result> done = std::async(std::launch::async, std::move(work));
    // get() below waits on in any case: the work ends by its own time-outs.
    (void)QTest::qWaitFor(
        [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        30000);
    return done.get();
}

bool HandOverWhileRunning(const SingleInstance& later, bool showWindow, int timeoutMs = 3000) {
    return WhileRunning<bool>(
        [&later, showWindow, timeoutMs] { return later.HandOver(showWindow, timeoutMs); });
}

struct LaterStart {
    SingleInstance::Start start;
    bool primary;
    QString problem;
};

// A whole later start: claims on another thread, as another process would.
LaterStart ClaimWhileRunning(const QString& folder, bool showWindow = true) {
    return WhileRunning<LaterStart>([folder, showWindow] {
        SingleInstance later(folder, kQuick);
        const SingleInstance::Start start = later.Claim(showWindow);
        return LaterStart{start, later.IsPrimary(), later.Problem()};
    });
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir runtime_;
    std::unique_ptr<QTemporaryDir> folder_;

    QString Folder() const { return folder_->path(); }
    QString LockPath() const { return Folder() + QStringLiteral("/zerv.lock"); }

private slots:
    void initTestCase() {
        // A private runtime folder, as a desktop session makes one.
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }

    void init() { folder_ = std::make_unique<QTemporaryDir>(); }

    void theFirstStartIsTheRunningInstance() {
        SingleInstance first(Folder(), kQuick);
        QCOMPARE(first.Claim(true), SingleInstance::Start::Run);
        QVERIFY(first.IsPrimary());
        QVERIFY(first.Problem().isEmpty());
        const LaterStart second = ClaimWhileRunning(Folder());
        QCOMPARE(second.start, SingleInstance::Start::HandedOver);
        QVERIFY(!second.primary);
        QVERIFY2(second.problem.isEmpty(), qPrintable(second.problem));
    }

    void anotherUsersFolderIsAnotherInstance() {
        QTemporaryDir other;
        SingleInstance first(Folder(), kQuick);
        SingleInstance second(other.path(), kQuick);
        QCOMPARE(first.Claim(true), SingleInstance::Start::Run);
        QCOMPARE(second.Claim(true), SingleInstance::Start::Run);
        QVERIFY(first.IsPrimary());
        QVERIFY(second.IsPrimary());
        QVERIFY(SingleInstance::ServerName(Folder()) != SingleInstance::ServerName(other.path()));
    }

    void aLaterStartHandsOver_data() {
        QTest::addColumn<bool>("showWindow");
        QTest::addColumn<int>("showRequests");
        QTest::newRow("started by hand: the window comes up") << true << 1;
        QTest::newRow("started hidden: the window stays") << false << 0;
    }

    void aLaterStartHandsOver() {
        QFETCH(bool, showWindow);
        QFETCH(int, showRequests);
        SingleInstance running(Folder(), kQuick);
        QCOMPARE(running.Claim(true), SingleInstance::Start::Run);
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        QCOMPARE(ClaimWhileRunning(Folder(), showWindow).start, SingleInstance::Start::HandedOver);
        // The answer comes once the request is read: the signal has been sent by then.
        QCOMPARE(shown.size(), showRequests);
    }

    // The main program's later start carries its hosts to the running one, its first line and
    // at most kMaxPayloadBytes of it, before the window's request.
    void aLaterStartHandsItsPayloadOver() {
        SingleInstance running(Folder(), kQuick);
        QCOMPARE(running.Claim(true), SingleInstance::Start::Run);
        QSignalSpy payloads(&running, &SingleInstance::payloadReceived);
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        const QString folder = Folder();
        const QByteArray longLine(SingleInstance::kMaxPayloadBytes + 40, 'a');
        const auto handOver = [&folder](const QByteArray& payload) {
            return WhileRunning<bool>([folder, payload] {
                SingleInstance later(folder, kQuick);
                return later.Claim(false, payload) == SingleInstance::Start::HandedOver;
            });
        };
        QVERIFY(handOver("add-host 10.0.0.1\nshow"));
        QVERIFY(handOver(longLine));
        QCOMPARE(payloads.size(), 2);
        QCOMPARE(payloads.at(0).at(0).toByteArray(), QByteArray("add-host 10.0.0.1"));
        QCOMPARE(payloads.at(1).at(0).toByteArray(),
                 longLine.left(SingleInstance::kMaxPayloadBytes));
        QCOMPARE(shown.size(), 0);
    }

    void theClaimEndsWithTheRunningInstance() {
        auto running = std::make_unique<SingleInstance>(Folder(), kQuick);
        QCOMPARE(running->Claim(true), SingleInstance::Start::Run);
        SingleInstance waiting(Folder(), kQuick);
        running.reset();
        // Nobody listens any more: a hand-over fails rather than pretending.
        QVERIFY(!HandOverWhileRunning(waiting, true, 200));
        SingleInstance next(Folder(), kQuick);
        QCOMPARE(next.Claim(true), SingleInstance::Start::Run);
        QVERIFY(next.IsPrimary());
        QCOMPARE(ClaimWhileRunning(Folder()).start, SingleInstance::Start::HandedOver);
    }

    // A lock file that no running Quellin answers for is taken over without a word: the program
    // starts, owns the instance, and a later start hands over to it.
    void aLockNobodyAnswersForIsTakenOver_data() {
        QTest::addColumn<QByteArray>("lockContent");
        QTest::newRow("empty lock file") << QByteArray();
        QTest::newRow("another machine's lock")
            << QByteArray("4242\nzerv\nsomebody-elses-pc\n0123456789abcdef0123456789abcdef\n");
        QTest::newRow("a process that has ended") << QByteArray("999999999\nzerv\n\n");
        QTest::newRow("not a lock file at all") << QByteArray("\x00\xff garbage\n", 11);
    }

    void aLockNobodyAnswersForIsTakenOver() {
        QFETCH(QByteArray, lockContent);
        WriteFile(LockPath(), lockContent);
        SingleInstance start(Folder(), kQuick);
        QCOMPARE(start.Claim(true), SingleInstance::Start::Run);
        QVERIFY(start.IsPrimary());
        QVERIFY2(start.Problem().isEmpty(), qPrintable(start.Problem()));
        QCOMPARE(ClaimWhileRunning(Folder()).start, SingleInstance::Start::HandedOver);
    }

    // A named pipe where the lock file should be never blocks the start.
    void aLockThatIsAPipeIsTakenOver() {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(LockPath()).constData(), 0600), 0);
        SingleInstance start(Folder(), kQuick);
        QCOMPARE(start.Claim(true), SingleInstance::Start::Run);
        QVERIFY(start.IsPrimary());
        QVERIFY2(start.Problem().isEmpty(), qPrintable(start.Problem()));
#else
        QSKIP("named pipes in the file system are a Unix matter");
#endif
    }

    void aLockHeldByAnInstanceThatDoesNotAnswerIsTakenOver() {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps a live process's lock file open: it cannot be taken over");
#endif
        // A live owner of the lock (this very process) with no socket: a hung or broken copy.
        QLockFile held(LockPath());
        held.setStaleLockTime(0);
        QVERIFY(held.tryLock(0));
        SingleInstance start(Folder(), kQuick);
        QCOMPARE(start.Claim(true), SingleInstance::Start::Run);
        QVERIFY(start.IsPrimary());
        QVERIFY2(start.Problem().isEmpty(), qPrintable(start.Problem()));
        QCOMPARE(ClaimWhileRunning(Folder()).start, SingleInstance::Start::HandedOver);
    }

    // A lock file that cannot be made or taken over: the program starts all the same and says
    // once what it could not do, naming the file.
    void aLockThatCannotBeMadeIsAMessage_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the configuration folder is a file") << "folder is a file";
        QTest::newRow("the lock file is a folder") << "lock is a folder";
        QTest::newRow("read-only configuration folder") << "read-only folder";
    }

    void aLockThatCannotBeMadeIsAMessage() {
        QFETCH(QString, how);
        QString folder = Folder();
        if (how == "folder is a file") {
            folder = Folder() + "/Quellin";
            WriteFile(folder, "not a folder\n");
        } else if (how == "lock is a folder") {
            QVERIFY(QDir().mkpath(LockPath()));
        } else {
#ifdef Q_OS_UNIX
            if (::geteuid() == 0) {
                QSKIP("root writes into a read-only folder");
            }
#else
            QSKIP("Windows ignores the read-only mark of a folder");
#endif
            QVERIFY(QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner));
        }
        SingleInstance start(folder, kQuick);
        QCOMPARE(start.Claim(true), SingleInstance::Start::Run);
        QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString lockPath = QDir::toNativeSeparators(folder + "/zerv.lock");
        QVERIFY2(start.Problem().contains("\"" + lockPath + "\""), qPrintable(start.Problem()));
        QVERIFY(!start.Problem().contains("already running"));
    }

    void twoStartsAtTheSameMomentEndWithOneRunning() {
        for (int trial = 0; trial < 8; ++trial) {
            QTemporaryDir folder;
            QProcess first;
            QProcess second;
            const QStringList args{folder.path(), QStringLiteral("1500")};
            first.start(QStringLiteral(QUELLIN_INSTANCE_PEER), args);
            second.start(QStringLiteral(QUELLIN_INSTANCE_PEER), args);
            QVERIFY(first.waitForFinished(20000));
            QVERIFY(second.waitForFinished(20000));
            // Windows ends the peers' lines with CR LF.
            QByteArray out = first.readAllStandardOutput() + second.readAllStandardOutput();
            out.replace('\r', QByteArray());
            QVERIFY2(!out.contains("problem"), out.constData());
            QCOMPARE(out.count("run\n"), 1);
            QCOMPARE(out.count("handed-over\n"), 1);
            // The hand-over's request to show the window reached the running one.
            QVERIFY2(out.contains("shown 1\n"), out.constData());
        }
    }

    void anythingElseFromAPeerIsIgnored_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown word") << QByteArray("open /etc/passwd\n");
        QTest::newRow("endless line") << QByteArray(1024 * 1024, 'x');
        QTest::newRow("show without line end") << QByteArray("show");
    }

    void anythingElseFromAPeerIsIgnored() {
        QFETCH(QByteArray, message);
        SingleInstance running(Folder(), kQuick);
        QCOMPARE(running.Claim(true), SingleInstance::Start::Run);
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        QLocalSocket peer;
        peer.connectToServer(SingleInstance::ServerName(Folder()));
        QVERIFY(peer.waitForConnected(1000));
        peer.write(message);
        peer.waitForBytesWritten(1000);
        QTest::qWait(300);
        peer.abort();
        QTest::qWait(50);
        QCOMPARE(shown.size(), 0);
    }

    // A peer that sends far more than a request without a line end is dropped long before its
    // time runs out, and the running instance never holds more than one request of it.
    void aPeerSendingTooMuchIsDroppedWithBoundedMemory() {
        SingleInstance running(Folder(), kQuick);
        QCOMPARE(running.Claim(true), SingleInstance::Start::Run);
        QLocalSocket peer;
        peer.connectToServer(SingleInstance::ServerName(Folder()));
        QVERIFY(peer.waitForConnected(1000));
        QTRY_COMPARE(running.findChildren<QLocalSocket*>().size(), 1);
        const QByteArray flood(8 * 1024 * 1024, 'x');
        peer.write(flood);
        qint64 mostHeld = 0;
        QElapsedTimer clock;
        clock.start();
        while (peer.state() != QLocalSocket::UnconnectedState && clock.elapsed() < 1500) {
            for (const QLocalSocket* served : running.findChildren<QLocalSocket*>()) {
                QVERIFY(served->readBufferSize() > 0);
                mostHeld = std::max(mostHeld, served->bytesAvailable());
            }
            QTest::qWait(1);
        }
        QCOMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QVERIFY2(mostHeld <= SingleInstance::kMaxMessageBytes,
                 qPrintable(QString::number(mostHeld)));
    }

    void socketsLiveWhereNoOtherUserCanCreateThem() {
#ifdef Q_OS_UNIX
        const QString inRuntime = SingleInstance::ServerName(Folder());
        QVERIFY2(inRuntime.startsWith(runtime_.path() + "/"), qPrintable(inRuntime));
        // Without a runtime folder, or with one open to others, the configuration folder.
        QTemporaryDir open;
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        for (const QByteArray& runtime : {QByteArray(), QFile::encodeName(open.path())}) {
            qputenv("XDG_RUNTIME_DIR", runtime);
            QCOMPARE(SingleInstance::ServerName(Folder()), Folder() + "/zerv.sock");
        }
        // A configuration folder others may write to holds no socket either: nowhere is safe,
        // and the start says so but runs.
        QFile::setPermissions(Folder(), QFileDevice::Permissions(0x7777));
        QCOMPARE(SingleInstance::ServerName(Folder()), QString());
        SingleInstance start(Folder(), kQuick);
        QCOMPARE(start.Claim(true), SingleInstance::Start::Run);
        QVERIFY(start.IsPrimary());
        QVERIFY2(start.Problem().contains(QDir::toNativeSeparators(Folder())),
                 qPrintable(start.Problem()));
        QVERIFY(!QFile::exists(QDir::tempPath() + "/zerv.sock"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
#else
        QSKIP("the socket's folder is a Unix concern");
#endif
    }

    // The configuration folder is made for the user alone, so that it is a safe place for the
    // socket when the session has no runtime folder.
    void theConfigurationFolderIsTheUsersAlone() {
#ifdef Q_OS_UNIX
        SetConfigParentForTesting(Folder());
        const QString folder = ConfigFolder();
        SetConfigParentForTesting(QString());
        QCOMPARE(
            QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QByteArray());
        QCOMPARE(SingleInstance::ServerName(folder), folder + "/zerv.sock");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
#else
        QSKIP("folder modes are a Unix matter");
#endif
    }

    void aFloodOfIdlePeersNeverKeepsALaterStartOut() {
#ifdef Q_OS_UNIX
        SingleInstance running(Folder(), kQuick);
        QCOMPARE(running.Claim(true), SingleInstance::Start::Run);
        std::vector<int> idle;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(ConnectRaw(SingleInstance::ServerName(Folder())));
            QVERIFY(idle.back() >= 0);
        }
        QTest::qWait(100);
        QVERIFY(running.findChildren<QLocalSocket*>().size() <= SingleInstance::kMaxPeers);
        QCOMPARE(ClaimWhileRunning(Folder()).start, SingleInstance::Start::HandedOver);
        for (const int fd : idle) {
            ::close(fd);
        }
#else
        QSKIP("raw local sockets are a Unix test");
#endif
    }

    void itListensAgainAfterRunningOutOfDescriptors() {
#ifdef Q_OS_UNIX
        SingleInstance running(Folder(), kQuick);
        QCOMPARE(running.Claim(true), SingleInstance::Start::Run);
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        const auto inUse = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count());
        rlimit tight = old;
        tight.rlim_cur = inUse + 16;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        // Connections made without a pause take every descriptor left, so that the running
        // instance cannot accept them.
        std::vector<int> taken;
        for (;;) {
            const int fd = ConnectRaw(SingleInstance::ServerName(Folder()));
            if (fd < 0) {
                break;
            }
            taken.push_back(fd);
        }
        QTest::qWait(200);
        for (const int fd : taken) {
            ::close(fd);
        }
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &old), 0);
        QTest::qWait(300);
        QCOMPARE(ClaimWhileRunning(Folder()).start, SingleInstance::Start::HandedOver);
#else
        QSKIP("descriptor limits are a Unix test");
#endif
    }

private:
#ifdef Q_OS_UNIX
    static int ConnectRaw(const QString& name) {
        // Non-blocking, so that a full queue of connections waiting to be accepted never blocks
        // the test: the event loop runs and the queue drains.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return -1;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                return fd;
            }
            if (errno != EAGAIN) {
                break;
            }
            QTest::qWait(5);
        }
        ::close(fd);
        return -1;
    }
#endif
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
