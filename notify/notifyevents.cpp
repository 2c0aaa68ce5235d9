/*
 * Decides what is worth telling about a pass and puts it into words, in three steps that feed each
 * other. DetectEvents compares each server with its previous sighting, QuietPeriod::Admit drops
 * servers told about too recently, and GroupEvents makes one translated notification of what
 * remains. Only the quiet period keeps state between passes.
 */
#include "notify/notifyevents.h"

#include <QCoreApplication>
#include <QStringList>

#include "core/displaytext.h"
#include "core/ipv4.h"

namespace {

// With n at its default of -1 there is no plural form; otherwise n replaces %n and selects the
// form.
QString Tr(const char* text, int n = -1) {
    return QCoreApplication::translate("Notifications", text, nullptr, n);
}

// A NotifyReason is a set of bits, so one event can be both Back and HasPlayers.
bool Has(NotifyReason reason, NotifyReason part) {
    return (static_cast<int>(reason) & static_cast<int>(part)) != 0;
}

// "Name (1.2.3.4): 3/8 players, back"
QString ServerLine(const NotifyEvent& event) {
    const ServerRecord& server = event.server;
    // Names are at most 32 bytes on the wire; the cut guards what the history may hold.
    const QString name = ShortenText(ShowControlCharacters(server.name), 64);
    const QString address = IPv4Text(server.address);
    const QString who = name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address);
    const QString players = Tr("%1/%2 players").arg(server.players).arg(server.maxPlayers);
    // Only an event that is HasPlayers and nothing else goes without the word "back".
    return event.reason == NotifyReason::HasPlayers
               ? QStringLiteral("%1: %2").arg(who, players)
               : QStringLiteral("%1: %2, %3").arg(who, players, Tr("back"));
}

}  // namespace

std::vector<NotifyEvent> DetectEvents(const std::vector<PassServer>& servers, qint64 passTime,
                                      const NotifySettings& settings) {
    std::vector<NotifyEvent> events;
    if (!settings.enabled) {
        return events;
    }
    const qint64 away = qint64(settings.awayMinutes) * 60;
    for (const PassServer& seen : servers) {
        // Never seen counts as away. With awayMinutes at 30 the limit is 1800 seconds: a gap of
        // 1800 is away, 1799 is not.
        const bool wasAway = !seen.previousSeen || passTime - *seen.previousSeen >= away;
        // The count from before an absence is void, so a server that returns with players also
        // counts as having gained them.
        const int before = wasAway ? 0 : seen.previousPlayers;
        int reason = 0;
        if (seen.favourite && wasAway) {
            reason |= static_cast<int>(NotifyReason::Back);
        }
        const bool watched = seen.favourite || settings.scope == NotifyScope::All;
        // Only a rise from zero counts: with a threshold of 3, going from 0 to 4 players is an
        // event, from 2 to 4 is not.
        if (watched && before == 0 && seen.server.players >= settings.playersThreshold) {
            reason |= static_cast<int>(NotifyReason::HasPlayers);
        }
        if (reason != 0) {
            events.push_back({seen.server, static_cast<NotifyReason>(reason)});
        }
    }
    return events;
}

std::vector<NotifyEvent> QuietPeriod::Admit(const std::vector<NotifyEvent>& events, qint64 now,
                                            int quietMinutes) {
    std::vector<NotifyEvent> admitted;
    const qint64 quiet = qint64(quietMinutes) * 60;
    for (const NotifyEvent& event : events) {
        const quint32 address = event.server.address;
        const auto told = lastTold_.constFind(address);
        // With 10 quiet minutes and a server told about at second 1000, an event at 1599 is
        // dropped and one at 1600 passes. A dropped event does not renew the period, since the
        // time is stored only on admission.
        if (told != lastTold_.cend() && now - *told < quiet) {
            continue;
        }
        lastTold_.insert(address, now);
        admitted.push_back(event);
    }
    return admitted;
}

std::optional<Notification> GroupEvents(const std::vector<NotifyEvent>& events) {
    if (events.empty()) {
        return std::nullopt;
    }
    bool allBack = true;
    bool allPlayers = true;
    for (const NotifyEvent& event : events) {
        // An event with both reasons counts as back but not as players only. So Back together with
        // Back and HasPlayers gives the "are back" summary, while Back together with a plain
        // HasPlayers gives the mixed one.
        allBack = allBack && Has(event.reason, NotifyReason::Back);
        allPlayers = allPlayers && event.reason == NotifyReason::HasPlayers;
    }
    const int count = static_cast<int>(events.size());
    Notification notification;
    // A click can lead to one server only, so the first event stands for the group.
    notification.address = events.front().server.address;
    notification.serverCount = count;
    // Server names stay out of the summary: the body carries them, escaped by the notifier.
    if (count == 1) {
        notification.summary =
            allBack ? Tr("A favourite server is back") : Tr("A server has players");
    } else if (allPlayers) {
        notification.summary = Tr("%n servers have players", count);
    } else if (allBack) {
        notification.summary = Tr("%n favourite servers are back", count);
    } else {
        notification.summary = Tr("%n servers are back or have players", count);
    }
    QStringList lines;
    for (int i = 0; i < count && i < kMaxListedServers; ++i) {
        lines << ServerLine(events[size_t(i)]);
    }
    // With 7 servers and a limit of 5, the body has five server lines and "and 2 more".
    if (count > kMaxListedServers) {
        lines << Tr("and %n more", count - kMaxListedServers);
    }
    notification.body = lines.join(QLatin1Char('\n'));
    return notification;
}
