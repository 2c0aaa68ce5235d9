/*
 * Brings three sources of hosts to the same two signals. The file imports read and report before
 * they return, turning a QuellinError into failed(); FetchOnlineList only passes the request on,
 * and its lines come back through onlineListFetched. Lines from each source go through Report,
 * which checks them all before handing on the list.
 */
#include "sources/hostsources.h"

#include "core/error.h"
#include "scan/hostlist.h"
#include "sources/gameconfig.h"
#include "sources/webclient.h"

HostSources::HostSources(WebClient& web, QObject* parent) : QObject(parent), web_(web) {
    connect(&web_, &WebClient::onlineListFetched, this, &HostSources::Report);
    // Forwarded signal to signal, so the web client's own SourceFailure kind reaches the listener
    // unchanged.
    connect(&web_, &WebClient::onlineListFailed, this, &HostSources::failed);
    connect(&web_, &WebClient::listRequestRunningChanged, this,
            &HostSources::onlineListRunningChanged);
}

void HostSources::ImportHostFile(const QString& path) {
    try {
        Report(HostList::ReadHostFile(path));
    } catch (const QuellinError& error) {
        emit failed(error.Message(), SourceFailure::Failed);
    }
}

void HostSources::ImportGameConfig(const QString& path) {
    try {
        Report(ReadGameConfigAddresses(path));
    } catch (const QuellinError& error) {
        emit failed(error.Message(), SourceFailure::Failed);
    }
}

void HostSources::FetchOnlineList() {
    web_.FetchOnlineList();
}

bool HostSources::IsOnlineListRunning() const {
    return web_.IsListRequestRunning();
}

void HostSources::Report(const QStringList& lines) {
    // A line no host name could be means the file is not a host list: refusing it whole keeps
    // the window from choking on it, and nothing is half-imported.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > kMaxHostLineChars) {
            emit failed(tr("Line %1 of the new hosts has %2 characters; a host name "
                           "has at most %3. Nothing was added.")
                            .arg(i + 1)
                            .arg(lines[i].size())
                            .arg(kMaxHostLineChars),
                        SourceFailure::Failed);
            return;
        }
    }
    // Reached only when the whole list has passed; an empty list passes too and is reported as
    // found with no lines.
    emit hostsFound(lines);
}
