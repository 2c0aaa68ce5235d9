/*
 * Folds the server summaries into totals in one walk, then words those totals as a single
 * translated line. The totals cover the whole list passed in, so the caller supplies how many of
 * those servers are shown.
 */
#include "servers/serverstatus.h"

#include <QCoreApplication>
#include <algorithm>

#include "servers/servertablemodel.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("ServerStatus", text);
}

}  // namespace

ServerTotals TotalsOf(const std::vector<ServerSummary>& servers) {
    ServerTotals totals;
    totals.servers = static_cast<int>(servers.size());
    for (const ServerSummary& server : servers) {
        if (server.state == ServerState::Online) {
            ++totals.online;
        }
        // Added without a state check, since PresentPlayers gives 0 for a server that is not
        // online.
        totals.players += PresentPlayers(server);
        // Every pass that asked a server's address (or saw it) is one the window has read.
        totals.newestPass = std::max({totals.newestPass, server.lastAsked, server.lastSeen});
    }
    return totals;
}

QString StatusText(int shown, const ServerTotals& totals, qint64 now) {
    // Only exactly 1 takes the singular: 0 gives "0 players". The phrase then fills %4 as a
    // finished text.
    const QString players =
        totals.players == 1 ? Tr("1 player") : Tr("%1 players").arg(totals.players);
    QString text = Tr("%1 of %2 servers shown; %3 online with %4")
                       .arg(shown)
                       .arg(totals.servers)
                       .arg(totals.online)
                       .arg(players);
    text += QStringLiteral("; ");
    text += totals.newestPass > 0 ? Tr("newest pass %1").arg(ShownTimeOfDay(totals.newestPass, now))
                                  : Tr("no pass recorded yet");
    return text;
}
