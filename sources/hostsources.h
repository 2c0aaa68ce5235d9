// HostSources: where new hosts come from besides typing them in — a host file, the game's User.ini
// and the online list. Every source reports in the same shape: hostsFound with the lines to
// append to the host list, or failed with the message for the error box. A new source is one new
// method here and its reader.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "sources/sourcefailure.h"

class WebClient;

class HostSources : public QObject {
    Q_OBJECT

public:
    // The online list is fetched through `web`, which must outlive this object (the window keeps
    // one WebClient for all its requests, so that they share cookies).
    explicit HostSources(WebClient& web, QObject* parent = nullptr);

    // The lines of the host file at `path`, reported at once.
    void ImportHostFile(const QString& path);
    // The server addresses the game keeps in its User.ini at `path`, reported at once.
    void ImportGameConfig(const QString& path);
    // Starts GET "/list.txt" on the update host (see UpdateHostFor: the web client's own, else
    // the settings file's at this moment); the lines are reported when the answer comes. Without
    // an update host nothing is asked and failed() says what to set and where, as NotConfigured.
    // Ignored while a fetch runs: the list server gets one request however often it is asked.
    void FetchOnlineList();
    bool IsOnlineListRunning() const;

signals:
    // Lines to append to the host list, in order; none longer than kMaxHostLineChars.
    void hostsFound(const QStringList& lines);
    // The source could not be read (Failed), or the online list was not asked as no update host
    // is set (NotConfigured); nothing is to be appended.
    void failed(const QString& message, SourceFailure kind);
    // True while the online list is being fetched.
    void onlineListRunningChanged(bool running);

private:
    // Reports `lines` as found, or refuses them whole when one is no host name.
    void Report(const QStringList& lines);

    WebClient& web_;
};
