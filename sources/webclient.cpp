#include "sources/webclient.h"

#include "core/updatehostname.h"
#include "sources/endpoints.h"
#include "sources/httpcookies.h"
#include "sources/version.h"

#include <QCoreApplication>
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
    bool noUpdateHost = false;  // nothing was asked: no update host is set (`error` says so)
    QString error;
    QStringList lines;   // FetchOnlineList
    qint32 version = 0;  // CheckForUpdate
};

namespace {

// Runs on a worker thread, where reading the settings file for the update host holds no window;
// no exception leaves it.
template <typename Outcome, typename Shared>
Outcome RunRequest(const std::shared_ptr<Shared>& shared, const QString& givenHost,
                   const QString& clientSettingsPath, const HttpTimeouts& timeouts,
                   WebRequest request) {
    const bool list = request == WebRequest::OnlineList;
    Outcome outcome;
    try {
        const QString& settingsPath = clientSettingsPath;
        const std::optional<QString> host = UpdateHostFor(givenHost, settingsPath);
        if (!host) {
            outcome.noUpdateHost = true;
            outcome.error = NoUpdateHostMessage(settingsPath);
            return outcome;
        }
        HttpGetOptions options;
        options.timeouts = timeouts;
        options.cancel = &shared->cancel;
        if (list) {
            options.maxBodyBytes = kMaxOnlineListBytes;
        }
        const QString path = QString::fromLatin1(list ? kOnlineListPath : kVersionPath);
        const QByteArray body = HttpGet(*host, path, shared->cookies, options);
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
        outcome.error = QCoreApplication::translate("WebClient", "Unknown error");
    }
    return outcome;
}

}  // namespace

WebClient::WebClient(QString settingsPath, QObject* parent)
    : QObject(parent),
      shared_(std::make_shared<Shared>()),
      settingsPath_(std::move(settingsPath)) {}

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
    return updateHost_;
}

void WebClient::SetSettingsPath(const QString& path) {
    settingsPath_ = path;
}

QString WebClient::SettingsPath() const {
    return settingsPath_;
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
    Start(WebRequest::OnlineList);
    emit listRequestRunningChanged(true);
    return true;
}

bool WebClient::CheckForUpdate() {
    if (updateWatcher_ != nullptr) {
        return false;
    }
    Start(WebRequest::VersionCheck);
    emit updateCheckRunningChanged(true);
    return true;
}

QFutureWatcher<WebClient::Outcome>*& WebClient::WatcherOf(WebRequest request) {
    return request == WebRequest::OnlineList ? listWatcher_ : updateWatcher_;
}

void WebClient::Start(WebRequest request) {
    auto* watcher = new QFutureWatcher<Outcome>(this);
    WatcherOf(request) = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        const Outcome outcome = watcher->result();
        WatcherOf(request) = nullptr;
        watcher->deleteLater();
        Finish(request, outcome);
    });
    watcher->setFuture(QtConcurrent::run(
        [shared = shared_, host = UpdateHost(), settingsPath = settingsPath_, timeouts = timeouts_,
         request] { return RunRequest<Outcome>(shared, host, settingsPath, timeouts, request); }));
}

void WebClient::Finish(WebRequest request, const Outcome& outcome) {
    // A slot may end this object (the window closing in a nested event loop): check before each
    // further signal.
    const QPointer<WebClient> self(this);
    if (request == WebRequest::OnlineList) {
        emit listRequestRunningChanged(false);
        if (!self) {
            return;
        }
        if (outcome.ok) {
            emit onlineListFetched(outcome.lines);
        } else {
            emit onlineListFailed(outcome.error, outcome.noUpdateHost ? SourceFailure::NotConfigured
                                                                      : SourceFailure::Failed);
        }
        return;
    }
    emit updateCheckRunningChanged(false);
    if (!self) {
        return;
    }
    if (outcome.noUpdateHost) {
        return;  // the check is skipped: nobody asked for it
    }
    if (!outcome.ok) {
        emit updateCheckFailed(outcome.error);
    } else if (IsNewerVersion(outcome.version)) {
        emit newVersionAvailable(outcome.version);
    }
}
