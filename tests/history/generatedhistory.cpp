#include "tests/history/generatedhistory.h"

#include <QString>

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

Sighting Seen(int index, const QString& name, const QString& level, int players, int max,
              int ping) {
    return Sighting{{GeneratedServer(index), name, QStringLiteral("Dogfight"), level, players, max},
                    ping};
}

}  // namespace

quint32 GeneratedServer(int index) {
    return (10U << 24) | (30U << 16) | static_cast<quint32>(index);
}

std::vector<PassRecord> GeneratedHistory() {
    std::vector<PassRecord> passes;
    int n = 0;
    for (qint64 time = kGeneratedStart; time < kGeneratedEnd; time += kGeneratedEvery, ++n) {
        const qint64 since = time - kGeneratedStart;
        const qint64 hourOfDay = (since % kDay) / kHour;
        const int day = static_cast<int>(since / kDay);
        PassRecord pass;
        pass.time = time;
        // Every 50th pass is another program's, with a list of two hosts.
        const bool shortList = n % 50 == 49;
        const int listed = shortList ? 2 : (since < 2 * kDay ? 7 : 6);
        pass.hostsQueried = listed;
        for (int i = 1; i <= listed; ++i) {
            pass.queried.push_back(GeneratedServer(i));
        }
        const int ping = 20 + (n * 7) % 41;
        // 1: always there; a player joins or leaves every twenty minutes or so.
        pass.sightings.push_back(Seen(1, QStringLiteral("Dogs of War"), QStringLiteral("Canyon"),
                                      (n / 10) % 5, 8, ping));
        // 2: renamed half-way, its level changes every hour; a favourite.
        pass.sightings.push_back(
            Seen(2,
                 since < 36 * kHour ? QStringLiteral("Red Baron's Den")
                                    : QStringLiteral("Red Baron's New Den"),
                 hourOfDay % 2 == 0 ? QStringLiteral("Canyon") : QStringLiteral("Harbour"),
                 hourOfDay >= 18 ? 6 : 1, 12, ping + 1));
        if (!shortList) {
            // 3: offline from midnight to six.
            if (hourOfDay >= 6) {
                pass.sightings.push_back(Seen(3, QStringLiteral("Night Owls"),
                                              QStringLiteral("Canyon"), hourOfDay >= 20 ? 3 : 0, 8,
                                              ping + 2));
            }
            // 4: away for the second day.
            if (day != 1) {
                pass.sightings.push_back(Seen(4, QStringLiteral("Weekend Wings"),
                                              QStringLiteral("Desert"), 2, 10, ping + 3));
            }
            // 5: its players change every pass.
            pass.sightings.push_back(
                Seen(5, QStringLiteral("Busy Skies"), QStringLiteral("Canyon"), n % 7, 16, ping));
            // 6: answers for the first six hours only, with empty texts.
            if (since < 6 * kHour) {
                pass.sightings.push_back(
                    Sighting{{GeneratedServer(6), QString(), QString(), QString(), 0, 4}, ping});
            }
            // 7: in the list for two days, then gone from it.
            if (since < 2 * kDay) {
                pass.sightings.push_back(
                    Seen(7, QStringLiteral("Leaving Soon"), QStringLiteral("Canyon"), 1, 8, ping));
            }
        }
        // Now and then one server is handed over twice.
        if (n % 97 == 0) {
            pass.sightings.push_back(pass.sightings.front());
        }
        passes.push_back(std::move(pass));
    }
    return passes;
}
