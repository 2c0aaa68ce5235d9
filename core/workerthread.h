// WorkerThread: one worker object on a thread of its own, and the one way the two end.
//
// The constructor moves the worker to a new thread and starts the thread; from then on the
// worker's slots run there, reached through queued connections, QMetaObject::invokeMethod on
// Get(), or Post(). Its owner keeps the WorkerThread as a member (declared after whatever the
// worker points into), so the thread ends before the owner does.
//
// Destroying the WorkerThread ends both, in this order:
//   1. Every connection from the worker's signals is cut: nothing the worker emits from then on
//      reaches its owner or anybody else (the worker itself included), a result of the call in
//      hand included. (A signal it emitted earlier and that waits in a receiver's queue is that
//      receiver's: an owner being destroyed drops it with the rest of its posted events.)
//   2. The thread's event loop ends: promptly (WorkerShutdown::Promptly: the calls it has in hand
//      finish, work queued after them is dropped), or once every call queued to the worker so
//      far has run, followed by `lastWork` (WorkerShutdown::AfterQueuedWork).
//   3. The worker is deleted on its own thread as the thread ends (QThread::finished ->
//      deleteLater), and the destructor returns once the thread has ended.
// The destructor blocks for as long as step 2 takes: a worker must never wait for its owner's
// thread (no blocking call back to it), or each would wait for the other. It runs on the owner's
// thread, never on the worker's own.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

enum class WorkerShutdown {
    // The thread ends as soon as the calls in hand are done; an idle worker ends at once.
    Promptly,
    // Every call queued to the worker before the end runs first (e.g. passes handed over to be
    // written), then the thread ends.
    AfterQueuedWork,
};

struct WorkerThreadOptions {
    QString name;  // the thread's name, as a debugger or `top -H` shows it
    WorkerShutdown shutdown = WorkerShutdown::Promptly;
    QThread::Priority priority = QThread::InheritPriority;
};

// The part that does not depend on the worker's type.
class WorkerThreadBase {
public:
    WorkerThreadBase(const WorkerThreadBase&) = delete;
    WorkerThreadBase& operator=(const WorkerThreadBase&) = delete;
    WorkerThreadBase(WorkerThreadBase&&) = delete;
    WorkerThreadBase& operator=(WorkerThreadBase&&) = delete;

protected:
    // `lastWork` (may be empty) runs on the worker's thread after the queued work, with
    // WorkerShutdown::AfterQueuedWork only.
    WorkerThreadBase(std::unique_ptr<QObject> worker, const WorkerThreadOptions& options,
                     std::function<void()> lastWork);
    ~WorkerThreadBase();

    QObject* WorkerObject() const { return worker_; }

private:
    QThread thread_;
    QObject* const worker_;    // lives on thread_; deleted there as it ends
    QPointer<QObject> alive_;  // the same worker, cleared once it is deleted
    const WorkerShutdown shutdown_;
    std::function<void()> lastWork_;
};

template <typename Worker>
class WorkerThread : public WorkerThreadBase {
public:
    // Starts a thread for `worker`, which has no parent. `lastWork` (AfterQueuedWork only) is
    // what the worker does last, on its thread, after the calls queued before the end.
    WorkerThread(std::unique_ptr<Worker> worker, const WorkerThreadOptions& options,
                 std::function<void(Worker&)> lastWork = {})
        : WorkerThread(worker.get(), std::move(worker), options, std::move(lastWork)) {}

    // The worker, to connect to and to call through queued calls only: it lives on the other
    // thread. Valid for as long as this WorkerThread.
    Worker* Get() const { return static_cast<Worker*>(WorkerObject()); }

    // Runs `work(worker)` on the worker's thread, after the calls queued before it; returns at
    // once.
    template <typename Work>
    void Post(Work work) const {
        Worker* const worker = Get();
        QMetaObject::invokeMethod(
            worker, [worker, work = std::move(work)]() mutable { work(*worker); },
            Qt::QueuedConnection);
    }

private:
    // `worker` is taken by reference so that `raw` is read before it is moved from.
    WorkerThread(Worker* raw, std::unique_ptr<Worker>&& worker, const WorkerThreadOptions& options,
                 std::function<void(Worker&)> lastWork)
        : WorkerThreadBase(
              std::move(worker), options,
              lastWork ? std::function<void()>([raw, last = std::move(lastWork)] { last(*raw); })
                       : std::function<void()>()) {}
};
