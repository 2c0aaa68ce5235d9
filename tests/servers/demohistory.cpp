/*
 * Builds PassRecord values and stores them through a HistoryWriter opened on the given path. The
 * small helpers write one hand-made pass for a test, while the long generator loops over time and,
 * within each pass, over servers, using a single writer throughout. Nothing is random: names,
 * pings and player counts all derive from the server index and the time, so equal arguments in the
 * same time zone give equal passes.
 */
#include "tests/servers/demohistory.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "history/historywriter.h"

namespace {

constexpr quint32 kDemoNetwork = (10U << 24) | (20U << 16);

// Players of demo server `index` at `time`, from the local hour and day.
int DemoPlayers(int index, qint64 time, int maxPlayers) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    const double hour = local.time().hour() + local.time().minute() / 60.0;
    const bool weekend = local.date().dayOfWeek() >= 6;
    // A bell around 20:30, wider at weekends, each server a little shifted.
    const double centre = 20.5 - (index % 4) * 0.75;
    const double width = weekend ? 4.0 : 2.5;
    const double shape = std::exp(-std::pow((hour - centre) / width, 2));
    const double busy = (index % 3 == 2) ? 0.4 : 1.0;
    // Adding 0.25 before the floor rounds up only from a fraction of .75, and the result cannot
    // exceed maxPlayers. Server 0 on a weekday at 18:00 with 8 places: exp(-1) * 8 = 2.94, plus
    // 0.25 is 3.19, so 3 players.
    return static_cast<int>(std::floor(shape * busy * maxPlayers + 0.25));
}

}  // namespace

void WritePass(const QString& path, qint64 time, const std::vector<Sighting>& sightings) {
    WritePass(path, time, sightings, {});
}

void WritePass(const QString& path, qint64 time, const std::vector<Sighting>& sightings,
               const std::vector<quint32>& queried) {
    HistoryWriter writer(path);
    PassRecord pass;
    pass.time = time;
    // An address in both lists would count twice, so `queried` should hold only hosts without a
    // sighting.
    pass.hostsQueried = static_cast<int>(sightings.size() + queried.size());
    pass.sightings = sightings;
    pass.queried = queried;
    writer.Record(pass);
}

Sighting DemoSighting(int last, const QString& name, int players, int pingMs) {
    Sighting s;
    s.server.address = kDemoNetwork | static_cast<quint32>(last);
    s.server.name = name;
    s.server.mode = QStringLiteral("Dogfight");
    s.server.level = QStringLiteral("Canyon");
    s.server.players = players;
    s.server.maxPlayers = 8;
    s.pingMs = pingMs;
    return s;
}

void WriteDemoHistory(const QString& path, int servers, int days, int stepMinutes, qint64 now) {
    static const QStringList names = {
        QStringLiteral("Dogs of War"),    QStringLiteral("Red Baron's Den"),
        QStringLiteral("Sunday Sortie"),  QStringLiteral("Spitfire Alley"),
        QStringLiteral("Channel Patrol"), QStringLiteral("Night Fighters"),
        QStringLiteral("Biggin Hill"),    QStringLiteral("Eagle Squadron"),
    };
    static const QStringList modes = {QStringLiteral("Dogfight"), QStringLiteral("Team DM"),
                                      QStringLiteral("Capture")};
    static const QStringList levels = {QStringLiteral("Canyon"), QStringLiteral("Coast"),
                                       QStringLiteral("Island")};
    HistoryWriter writer(path);
    const qint64 step = static_cast<qint64>(stepMinutes) * 60;
    const qint64 start = now - static_cast<qint64>(days) * 86400;
    // The last hour has a pass a minute, as a running Quellin makes them; in its last
    // kDemoSilentMinutes the third server no longer answers, so it shows as offline.
    constexpr qint64 kMinuteStepsSeconds = 3600;
    constexpr qint64 kDemoSilentMinutes = 20;
    const qint64 minuteSteps = now - kMinuteStepsSeconds;
    std::vector<quint32> everyServer;
    // A negative count cast to size_t would become a huge reservation, hence the clamp to 0.
    everyServer.reserve(static_cast<std::size_t>(std::max(servers, 0)));
    for (int i = 0; i < servers; ++i) {
        everyServer.push_back(kDemoNetwork | static_cast<quint32>(i + 1));
    }
    // Starts at the first multiple of step after start: 1000 with step 900 gives 1800. stepMinutes
    // must not be 0, since the remainder divides by it. The increment depends on the pass just
    // written, so minute steps begin from the first pass at or after minuteSteps.
    for (qint64 time = start - start % step + step; time <= now;
         time += (time >= minuteSteps ? 60 : step)) {
        PassRecord pass;
        pass.time = time;
        pass.hostsQueried = servers;
        // Servers skipped below stay in this list, which records them as asked but not seen.
        pass.queried = everyServer;
        for (int i = 0; i < servers; ++i) {
            // Every fifth server is new: it only appears for the last third of the period.
            if (i % 5 == 4 && time < now - (now - start) / 3) {
                continue;
            }
            if (i == 2 && time > now - kDemoSilentMinutes * 60) {
                continue;
            }
            Sighting s;
            // Must match the numbering used for everyServer, so that a sighting belongs to a
            // queried address.
            s.server.address = kDemoNetwork | static_cast<quint32>(i + 1);
            s.server.name = i < names.size() ? names[i] : QStringLiteral("Server %1").arg(i + 1);
            s.server.mode = modes[i % modes.size()];
            s.server.level = levels[(i / 2) % levels.size()];
            s.server.maxPlayers = 8 + (i % 3) * 4;
            s.server.players = DemoPlayers(i, time, s.server.maxPlayers);
            // Spreads pings over 20 to 139 ms: servers 0 to 4 get 20, 57, 94, 131 and 48.
            s.pingMs = 20 + (i * 37) % 120;
            pass.sightings.push_back(s);
        }
        writer.Record(pass);
    }
}
