// The web endpoints for the window: FetchOnlineList and CheckForUpdate without freezing it. Each
// request runs on a worker thread (QtConcurrent, HttpGet); its result comes back as a signal on the
// thread that owns the WebClient (the window's). Cookies are shared by all requests of one
// WebClient, so keep one for the whole run.
#pragma once

#include "sources/httpget.h"
#include "sources/sourcefailure.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

template <typename T>
class QFutureWatcher;

// The two requests to the update host.
enum class WebRequest {
    OnlineList,    // GET "/list.txt": hosts to add
    VersionCheck,  // GET "/update.php": the newest version number
};

class WebClient : public QObject {
    Q_OBJECT

public:
    // Reads the update host from the settings file at `settingsPath` at each request, so a host
    // set meanwhile is used from the next request on.
    explicit WebClient(QString settingsPath, QObject* parent = nullptr);
    // Stops a running request (within about a second) and waits for it; no signal follows.
    ~WebClient() override;

    // The update host for this client's requests, a host name or address with optional ":port",
    // in place of the settings file's (see UpdateHostFor); empty (the default) goes back to the
    // settings file, which each request then reads afresh. Used by requests started afterwards.
    void SetUpdateHost(const QString& host);
    QString UpdateHost() const;

    // The settings file whose "updatehost" each request reads when no update host is set. Used by
    // requests started afterwards.
    void SetSettingsPath(const QString& path);
    QString SettingsPath() const;

    // Our time-outs; 10 s to connect and 30 s in all unless changed.
    void SetTimeouts(const HttpTimeouts& timeouts);

    bool IsListRequestRunning() const;
    bool IsUpdateCheckRunning() const;

public slots:
    // Starts GET "/list.txt" and emits listRequestRunningChanged(true). Ends with
    // listRequestRunningChanged(false), then onlineListFetched or onlineListFailed (also, with
    // NoUpdateHostMessage and SourceFailure::NotConfigured, when no update host is set). Returns
    // false (and does nothing) while one is running: one request at a time, however often it is
    // asked for.
    bool FetchOnlineList();

    // Starts GET "/update.php" and emits updateCheckRunningChanged(true). Ends with
    // updateCheckRunningChanged(false), then newVersionAvailable (only when the number is above
    // ProgramVersion) or updateCheckFailed (or nothing: not newer, or no update host set, when
    // nothing is asked). Returns false (and does nothing) while one is running.
    bool CheckForUpdate();

signals:
    // The list's lines (OnlineListLines of the body), to append to HostList each on a line of its
    // own, in order.
    void onlineListFetched(const QStringList& lines);
    // The list could not be fetched (also: its body is over kMaxOnlineListBytes); HostList stays
    // as it is. `message` is HttpError's text. NotConfigured: nothing was asked, as no update host
    // is set; `message` says where to set one.
    void onlineListFailed(const QString& message, SourceFailure kind);
    // True when FetchOnlineList starts a request, false when it has ended (just before its result).
    void listRequestRunningChanged(bool running);

    // The version endpoint names a version above ProgramVersion: show NewVersionMessage().
    void newVersionAvailable(qint32 version);
    // The check failed: HttpError's text, or "'<body, shortened>' is not a valid integer value".
    void updateCheckFailed(const QString& message);
    // True when CheckForUpdate starts a request, false when it has ended (just before its result).
    void updateCheckRunningChanged(bool running);

private:
    struct Shared;
    struct Outcome;
    void Start(WebRequest request);
    void Finish(WebRequest request, const Outcome& outcome);
    QFutureWatcher<Outcome>*& WatcherOf(WebRequest request);

    std::shared_ptr<Shared> shared_;
    QString updateHost_;
    QString settingsPath_;
    HttpTimeouts timeouts_;
    QFutureWatcher<Outcome>* listWatcher_ = nullptr;
    QFutureWatcher<Outcome>* updateWatcher_ = nullptr;
};
