// The owner of a worker's thread: the worker runs and is deleted on a thread of its own, the end
// waits for the queued work when asked to and not for an idle worker, and nothing the worker
// emits once the end has begun reaches anybody.
#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "core/workerthread.h"

Q_DECLARE_METATYPE(WorkerShutdown)

namespace {

// What the worker did, seen from the test's thread.
struct Probe {
    QMutex mutex;
    QStringList done;                // in the order the worker did it
    QThread* ranOn = nullptr;        // where its last job ran
    QString threadName;              // the name of that thread
    QThread* destroyedOn = nullptr;  // where its destructor ran
    QSemaphore blocked;              // a job waits for the end to begin
    QSemaphore endBegan;             // released when the end cuts the worker's connections

    void Note(const QString& what) {
        const QMutexLocker lock(&mutex);
        done.append(what);
        ranOn = QThread::currentThread();
        threadName = ranOn->objectName();
    }
    QStringList Done() {
        const QMutexLocker lock(&mutex);
        return done;
    }
};

// Long enough for the end to begin on the slowest machine; a gated job that waits this long has
// not seen the end begin at all.
constexpr int kGateMs = 20000;

class Worker : public QObject {
    Q_OBJECT

public:
    explicit Worker(std::shared_ptr<Probe> probe) : probe_(std::move(probe)) {}
    ~Worker() override {
        {
            const QMutexLocker lock(&probe_->mutex);
            probe_->destroyedOn = QThread::currentThread();
        }
        emit report(QStringLiteral("destroyed"));
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Job(const QString& name) {
        probe_->Note(name);
        emit report(name);
    }

    // Holds the thread until the end begins, then emits its result: a late one.
    void WaitForTheEnd() {
        probe_->blocked.release();
        const bool began = probe_->endBegan.tryAcquire(1, kGateMs);
        Job(began ? QStringLiteral("late") : QStringLiteral("late, the end never began"));
    }

    // A timer far in the future: the worker is idle, not busy.
    void StartTimer() {
        auto* const timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { Job(QStringLiteral("timer")); });
        timer->start(std::chrono::hours(1));
        probe_->Note(QStringLiteral("timer started"));
    }

signals:
    void report(const QString& what);

protected:
    void disconnectNotify(const QMetaMethod& signal) override {
        // Called once, with no signal named, when every connection of the worker is cut.
        if (!signal.isValid()) {
            probe_->endBegan.release();
        }
    }

private:
    const std::shared_ptr<Probe> probe_;
};

using Thread = WorkerThread<Worker>;

std::unique_ptr<Thread> Start(const std::shared_ptr<Probe>& probe, WorkerShutdown shutdown,
                              std::function<void(Worker&)> lastWork = {}) {
    return std::make_unique<Thread>(
        std::make_unique<Worker>(probe),
        WorkerThreadOptions{QStringLiteral("test worker"), shutdown, QThread::InheritPriority},
        std::move(lastWork));
}

void AddShutdownColumn() {
    QTest::addColumn<WorkerShutdown>("shutdown");
}

}  // namespace

class TestWorkerThread : public QObject {
    Q_OBJECT

private slots:
    // Its jobs run on the named thread of its own, and its destructor runs there too, before the
    // owner's end returns.
    void theWorkerRunsAndIsDeletedOnItsOwnThread_data() {
        AddShutdownColumn();
        QTest::newRow("promptly") << WorkerShutdown::Promptly;
        QTest::newRow("after queued work") << WorkerShutdown::AfterQueuedWork;
    }
    void theWorkerRunsAndIsDeletedOnItsOwnThread() {
        QFETCH(WorkerShutdown, shutdown);
        const auto probe = std::make_shared<Probe>();
        auto thread = Start(probe, shutdown);
        QThread* const workerThread = thread->Get()->thread();
        QVERIFY(workerThread != QThread::currentThread());
        thread->Post([](Worker& worker) { worker.Job(QStringLiteral("job")); });
        QTRY_COMPARE(probe->Done(), QStringList{QStringLiteral("job")});
        {
            const QMutexLocker lock(&probe->mutex);
            QCOMPARE(probe->ranOn, workerThread);
            QCOMPARE(probe->threadName, QStringLiteral("test worker"));
            QCOMPARE(probe->destroyedOn, nullptr);
        }
        thread.reset();
        // The thread object is gone: its address is compared, never printed.
        const QMutexLocker lock(&probe->mutex);
        QVERIFY(probe->destroyedOn == workerThread);
    }

    // Asked to, the end runs every call queued before it, in order, even those queued while the
    // worker was busy, then the last work; the worker is deleted after that.
    void theEndAfterQueuedWorkRunsEveryQueuedCallThenTheLastWork() {
        const auto probe = std::make_shared<Probe>();
        // The worker is still there for its last work.
        auto thread = Start(probe, WorkerShutdown::AfterQueuedWork, [probe](Worker& worker) {
            bool deleted = false;
            {
                const QMutexLocker lock(&probe->mutex);
                deleted = probe->destroyedOn != nullptr;
            }
            worker.Job(deleted ? QStringLiteral("last work, deleted")
                               : QStringLiteral("last work"));
        });
        // The gated job sees the end begin as this connection is cut.
        const QObject receiver;
        QObject::connect(thread->Get(), &Worker::report, &receiver, [](const QString&) {});
        thread->Post([](Worker& worker) { worker.WaitForTheEnd(); });
        probe->blocked.acquire();
        QStringList expected{QStringLiteral("late")};
        for (int job = 1; job <= 20; ++job) {
            const QString name = QStringLiteral("job %1").arg(job);
            thread->Post([name](Worker& worker) { worker.Job(name); });
            expected.append(name);
        }
        expected.append(QStringLiteral("last work"));
        thread.reset();
        QCOMPARE(probe->Done(), expected);
        const QMutexLocker lock(&probe->mutex);
        QVERIFY(probe->destroyedOn != nullptr);
    }

    // An idle worker ends at once, whichever way: its timer an hour away is not waited for.
    void anIdleWorkerEndsWithoutWaitingForItsTimers_data() {
        theWorkerRunsAndIsDeletedOnItsOwnThread_data();
    }
    void anIdleWorkerEndsWithoutWaitingForItsTimers() {
        QFETCH(WorkerShutdown, shutdown);
        const auto probe = std::make_shared<Probe>();
        auto thread = Start(probe, shutdown);
        thread->Post([](Worker& worker) { worker.StartTimer(); });
        QTRY_COMPARE(probe->Done(), QStringList{QStringLiteral("timer started")});
        thread.reset();
        QCOMPARE(probe->Done(), QStringList{QStringLiteral("timer started")});
        const QMutexLocker lock(&probe->mutex);
        QVERIFY(probe->destroyedOn != nullptr);
    }

    // Once the end has begun, nothing the worker emits reaches a receiver: not the result of the
    // call it is busy with, not what its last work or its destructor says, whether the receiver
    // takes it at once (on the worker's thread) or queued (on its own).
    void nothingEmittedAfterTheEndBeginsReachesAReceiver_data() {
        AddShutdownColumn();
        QTest::addColumn<Qt::ConnectionType>("connection");
        QTest::newRow("promptly, direct") << WorkerShutdown::Promptly << Qt::DirectConnection;
        QTest::newRow("promptly, queued") << WorkerShutdown::Promptly << Qt::QueuedConnection;
        QTest::newRow("after queued work, direct")
            << WorkerShutdown::AfterQueuedWork << Qt::DirectConnection;
        QTest::newRow("after queued work, queued")
            << WorkerShutdown::AfterQueuedWork << Qt::QueuedConnection;
    }
    void nothingEmittedAfterTheEndBeginsReachesAReceiver() {
        QFETCH(WorkerShutdown, shutdown);
        QFETCH(Qt::ConnectionType, connection);
        const auto probe = std::make_shared<Probe>();
        std::function<void(Worker&)> lastWork;
        if (shutdown == WorkerShutdown::AfterQueuedWork) {
            lastWork = [](Worker& worker) { worker.Job(QStringLiteral("last work")); };
        }
        auto thread = Start(probe, shutdown, lastWork);
        QMutex mutex;
        QStringList received;
        const QObject receiver;
        QObject::connect(
            thread->Get(), &Worker::report, &receiver,
            [&](const QString& what) {
                const QMutexLocker lock(&mutex);
                received.append(what);
            },
            connection);
        const auto receivedNow = [&] {
            const QMutexLocker lock(&mutex);
            return received;
        };
        // The connection works before the end.
        thread->Post([](Worker& worker) { worker.Job(QStringLiteral("before")); });
        QTRY_COMPARE(receivedNow(), QStringList{QStringLiteral("before")});
        thread->Post([](Worker& worker) { worker.WaitForTheEnd(); });
        probe->blocked.acquire();
        thread.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(receivedNow(), QStringList{QStringLiteral("before")});
        // The worker did emit them; they reached nobody.
        QStringList emitted{QStringLiteral("before"), QStringLiteral("late")};
        if (shutdown == WorkerShutdown::AfterQueuedWork) {
            emitted.append(QStringLiteral("last work"));
        }
        QCOMPARE(probe->Done(), emitted);
    }
};

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_workerthread.moc"
