#include "webclient.h"

#include "endpoints.h"
#include "httpcookies.h"
#include "updatehost.h"
#include "version.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

// What the worker and the window share; each running request holds it too, so it lives as long
// as the longest of them, even after the WebClient is gone.
struct WebClient::Shared {
    HttpCookies cookies;
    std::atomic<bool> cancel{false};
};

// The result of one request, handed from the worker to the window's thread.
struct WebClient::Outcome {
    bool ok = false;
    QString error;
    QStringList lines;   // FetchOnlineList
    qint32 version = 0;  // CheckForUpdate
};

namespace {

// Runs on a worker thread; no exception leaves it.
template <typename Outcome, typename Shared>
Outcome RunRequest(const std::shared_ptr<Shared>& shared, const QString& host,
                   const HttpTimeouts& timeouts, bool list) {
    Outcome outcome;
    try {
        HttpGetOptions options;
        options.timeouts = timeouts;
        options.cancel = &shared->cancel;
        if (list) {
            options.maxBodyBytes = kMaxOnlineListBytes;
        }
        const QString path = QString::fromLatin1(list ? OnlineListPath : VersionPath);
        const QByteArray body = HttpGet(host, path, shared->cookies, options);
        if (list) {
            outcome.lines = OnlineListLines(body);
        } else {
            outcome.version = ParseVersionNumber(body);
        }
        outcome.ok = true;
    } catch (const QuellinError& error) {
        outcome.error = error.Message();
    } catch (const std::exception& error) {
        outcome.error = QString::fromLocal8Bit(error.what());
    } catch (...) {
        outcome.error = QStringLiteral("Unknown error");
    }
    return outcome;
}

}  // namespace

WebClient::WebClient(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {}

WebClient::~WebClient() {
    shared_->cancel = true;
    for (QFutureWatcher<Outcome>* watcher : {listWatcher_, updateWatcher_}) {
        if (watcher != nullptr) {
            watcher->disconnect(this);
            watcher->waitForFinished();
        }
    }
}

void WebClient::SetUpdateHost(const QString& host) {
    updateHost_ = host;
}

QString WebClient::UpdateHost() const {
    return EffectiveUpdateHost(updateHost_);
}

void WebClient::SetTimeouts(const HttpTimeouts& timeouts) {
    timeouts_ = timeouts;
}

bool WebClient::IsListRequestRunning() const {
    return listWatcher_ != nullptr;
}

bool WebClient::IsUpdateCheckRunning() const {
    return updateWatcher_ != nullptr;
}

bool WebClient::FetchOnlineList() {
    if (listWatcher_ != nullptr) {
        return false;
    }
    Start(true);
    emit ListRequestRunningChanged(true);
    return true;
}

bool WebClient::CheckForUpdate() {
    if (updateWatcher_ != nullptr) {
        return false;
    }
    Start(false);
    emit UpdateCheckRunningChanged(true);
    return true;
}

void WebClient::Start(bool list) {
    auto* watcher = new QFutureWatcher<Outcome>(this);
    (list ? listWatcher_ : updateWatcher_) = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, list] {
        const Outcome outcome = watcher->result();
        (list ? listWatcher_ : updateWatcher_) = nullptr;
        watcher->deleteLater();
        Finish(list, outcome);
    });
    watcher->setFuture(
        QtConcurrent::run([shared = shared_, host = UpdateHost(), timeouts = timeouts_, list] {
            return RunRequest<Outcome>(shared, host, timeouts, list);
        }));
}

void WebClient::Finish(bool list, const Outcome& outcome) {
    // A slot may end this object (the window closing in a nested event loop): check before each
    // further signal.
    const QPointer<WebClient> self(this);
    if (list) {
        emit ListRequestRunningChanged(false);
        if (!self) {
            return;
        }
        if (outcome.ok) {
            emit OnlineListFetched(outcome.lines);
        } else {
            emit OnlineListFailed(outcome.error);
        }
        return;
    }
    emit UpdateCheckRunningChanged(false);
    if (!self) {
        return;
    }
    if (!outcome.ok) {
        emit UpdateCheckFailed(outcome.error);
    } else if (IsNewerVersion(outcome.version)) {
        emit NewVersionAvailable(outcome.version);
    }
}
