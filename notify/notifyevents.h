// What a pass means for the player's notifications: which servers came back or got players,
// which of them may be told now, and the one notification that tells them. Pure functions over
// what the history knows, so every rule is tested without a bus or a window.
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "notify/notifysettings.h"
#include "scan/serverrecord.h"

// One server a pass saw, with what the history knew of it before that pass.
struct PassServer {
    ServerRecord server;  // as the pass saw it
    bool favourite = false;
    // Its latest sighting before this pass: when (seconds since 1970 UTC) and its players.
    std::optional<qint64> previousSeen;
    int previousPlayers = 0;
};

enum class NotifyReason {
    Back = 1,        // a favourite answers again after it was away
    HasPlayers = 2,  // its players rose from 0 to at least the threshold
    BackWithPlayers = Back | HasPlayers,
};

struct NotifyEvent {
    ServerRecord server;
    NotifyReason reason = NotifyReason::Back;
};

// The events of a pass that began at `passTime`, in the order of `servers`:
// - a favourite is back when it had no sighting within the last `awayMinutes` before the pass
//   (or none at all);
// - a server has players when it has at least the threshold now and had none before: in its
//   latest sighting, or because that sighting is older than `awayMinutes` (it was away, so
//   nobody was playing on it). Only favourites count unless the scope is "all".
// Nothing when notifications are off.
std::vector<NotifyEvent> DetectEvents(const std::vector<PassServer>& servers, qint64 passTime,
                                      const NotifySettings& settings);

// Remembers when each server was last told of, so that no server is told of twice within the
// quiet period.
class QuietPeriod {
public:
    // The events of `events` whose server was not told of within `quietMinutes` before `now`;
    // those are remembered as told of at `now`.
    std::vector<NotifyEvent> Admit(const std::vector<NotifyEvent>& events, qint64 now,
                                   int quietMinutes);

private:
    QHash<quint32, qint64> lastTold_;
};

// One notification for the player: a summary and a plain-text body (no markup; the desktop
// notifier escapes it), and the server a click opens.
struct Notification {
    QString summary;
    QString body;
    quint32 address = 0;  // the first server of the group
    int serverCount = 0;
};

// At most this many servers are listed in a body; the rest are counted.
inline constexpr int kMaxListedServers = 5;

// The events of one pass as one notification ("3 servers have players"); nothing when there are
// none. Server names are shown as plain text, control characters as symbols, cut to a sane
// length.
std::optional<Notification> GroupEvents(const std::vector<NotifyEvent>& events);
