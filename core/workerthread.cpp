#include "core/workerthread.h"

WorkerThreadBase::WorkerThreadBase(std::unique_ptr<QObject> worker,
                                   const WorkerThreadOptions& options,
                                   std::function<void()> lastWork)
    : worker_(worker.release()),
      alive_(worker_),
      shutdown_(options.shutdown),
      lastWork_(std::move(lastWork)) {
    Q_ASSERT(worker_ != nullptr && worker_->parent() == nullptr);
    Q_ASSERT(!lastWork_ || shutdown_ == WorkerShutdown::AfterQueuedWork);
    thread_.setObjectName(options.name);
    worker_->moveToThread(&thread_);
    // QThread::finished is emitted on the thread once its event loop has stopped; the deferred
    // deletion it posts is the last event the thread handles.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(options.priority);
}

WorkerThreadBase::~WorkerThreadBase() {
    // From here on, nothing the worker emits reaches anybody.
    QObject::disconnect(worker_, nullptr, nullptr, nullptr);
    if (shutdown_ == WorkerShutdown::AfterQueuedWork) {
        // Queued behind every call already posted to the worker.
        QMetaObject::invokeMethod(
            worker_,
            [thread = &thread_, lastWork = std::move(lastWork_)] {
                if (lastWork) {
                    lastWork();
                }
                thread->quit();
            },
            Qt::QueuedConnection);
    } else {
        thread_.quit();
    }
    thread_.wait();
    // A thread that never ran never deleted its worker; nothing else runs it now.
    delete alive_.data();
}
