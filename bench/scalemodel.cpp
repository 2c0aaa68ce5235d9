/*
 * Simulates game servers minute by minute and turns a requested minute into a PassRecord. PassAt
 * walks every minute up to the requested one and runs Step for each server, which drops departed
 * players, asks Online whether the server answers and draws new players at JoinRate. Describe and
 * the ping are worked out only for the minute handed out. Random numbers come from short streams
 * keyed by seed, purpose, server and time, so skipping a draw in one place does not shift the
 * numbers in another. The players' leaving times are the state that builds up from minute to
 * minute, which is why minutes are stepped in order and a warm-up comes first.
 */
#include "bench/scalemodel.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kMinutesPerDay = 1440;
constexpr quint32 kScaleNetwork = (10U << 24) | (77U << 16);
constexpr int kServersPerBlock = 250;

// What a draw is for: each kind has its own stream of numbers.
enum Kind : int {
    // These values go into Key, so renumbering or reordering them changes the numbers drawn, and a
    // kept history would be continued by servers that behave differently.
    kProfile = 1,
    kVanish,
    kDayOff,
    kNight,
    kEvening,
    kRestart,
    kJoins,
    kPing,
    kName,
    kMode,
    kLevel,
};

// Unsigned overflow wraps, and the mixing relies on that. Adding the constant first keeps a zero
// input from staying zero through the shifts and multiplications.
quint64 Mix(quint64 x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A short stream of numbers from one key (splitmix64): cheap to start, so every server-minute
// can have its own, and the same on every platform.
class Draws {
public:
    explicit Draws(quint64 key) : state_(key) {}
    quint64 Next() { return Mix(state_ += 0x9E3779B97F4A7C15ULL); }
    // In [0, 1)
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
    // In [low, high]
    qint64 Between(qint64 low, qint64 high) {
        // Both ends are included: (-8, 15) takes a remainder by 24 and gives -8 to 15. `high` must
        // not be below `low`; at low - 1 the remainder would be by zero.
        return low + static_cast<qint64>(Next() % static_cast<quint64>(high - low + 1));
    }

private:
    quint64 state_;
};

qint64 FloorDiv(qint64 a, qint64 b) {
    // C++ division rounds toward zero, so one is taken off when the signs differ and a remainder
    // is left. FloorDiv(-1, 1440) is -1, which puts the minute before 1970 in day -1 instead of
    // day 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

qint64 FloorMod(qint64 a, qint64 b) {
    return a - FloorDiv(a, b) * b;
}

// Monday 0 .. Sunday 6 of a day counted from 1970-01-01 (a Thursday).
int Weekday(qint64 day) {
    return static_cast<int>(FloorMod(day + 3, 7));
}

// How many of a rate's events fall in one draw (Poisson, by inversion: the rates are small).
int Events(double rate, Draws& draws) {
    // Multiplies uniform draws until the product falls to e^-rate or below; the extra draws needed
    // are the count. At rate 0.3 the limit is about 0.74, so draws of 0.9 and 0.8 give 0.9, then
    // 0.72: one event. Rate 0 has limit 1 and gives none. The cap of 64 bounds the loop.
    const double limit = std::exp(-rate);
    double product = draws.Uniform();
    int count = 0;
    while (product > limit && count < 64) {
        product *= draws.Uniform();
        ++count;
    }
    return count;
}

const QStringList& FirstWords() {
    static const QStringList words = {
        QStringLiteral("Red"),      QStringLiteral("Flying"), QStringLiteral("Night"),
        QStringLiteral("Iron"),     QStringLiteral("Silver"), QStringLiteral("Rusty"),
        QStringLiteral("Baron's"),  QStringLiteral("Sunday"), QStringLiteral("Channel"),
        QStringLiteral("Hangar"),   QStringLiteral("Biggin"), QStringLiteral("Eagle"),
        QStringLiteral("Spitfire"), QStringLiteral("Lancer"), QStringLiteral("Thunder"),
        QStringLiteral("Old"),      QStringLiteral("Glider"), QStringLiteral("Polder"),
        QStringLiteral("Northern"), QStringLiteral("Cloud"),  QStringLiteral("Balsa"),
    };
    return words;
}

const QStringList& SecondWords() {
    static const QStringList words = {
        QStringLiteral("Aces"),   QStringLiteral("Circus"),   QStringLiteral("Squadron"),
        QStringLiteral("Patrol"), QStringLiteral("Den"),      QStringLiteral("Alley"),
        QStringLiteral("Sortie"), QStringLiteral("Wing"),     QStringLiteral("Field"),
        QStringLiteral("Hill"),   QStringLiteral("Dogfight"), QStringLiteral("Raiders"),
        QStringLiteral("Club"),   QStringLiteral("Strip"),    QStringLiteral("Hunters"),
        QStringLiteral("Kites"),  QStringLiteral("Fliers"),   QStringLiteral("Barn"),
    };
    return words;
}

const QStringList& Tags() {
    static const QStringList tags = {
        QString(),
        QString(),
        QString(),
        QStringLiteral(" [EU]"),
        QStringLiteral(" [UK]"),
        QStringLiteral(" 24/7"),
        QStringLiteral(" - newbies welcome"),
        QStringLiteral(" (no bombs)"),
        QStringLiteral(" #2"),
        QStringLiteral(" | tournament Sat 20:00"),
    };
    return tags;
}

const QStringList& Modes() {
    static const QStringList modes = {QStringLiteral("Dogfight"), QStringLiteral("Team DM"),
                                      QStringLiteral("Capture")};
    return modes;
}

const QStringList& Levels() {
    static const QStringList levels = {
        QStringLiteral("Canyon"),  QStringLiteral("Coast"),   QStringLiteral("Island"),
        QStringLiteral("Docks"),   QStringLiteral("Desert"),  QStringLiteral("Mountains"),
        QStringLiteral("Airbase"), QStringLiteral("Village"),
    };
    return levels;
}

template <typename List>
const QString& Pick(const List& list, Draws& draws) {
    // The list must not be empty, or Between would take a remainder by zero. The result refers
    // into the list, so the list has to outlive it, as the static lists above do.
    return list[static_cast<int>(draws.Between(0, list.size() - 1))];
}

}  // namespace

ScaleModel::ScaleModel(int servers, quint64 seed) : seed_(seed) {
    servers_.resize(static_cast<std::size_t>(std::max(servers, 0)));
    addresses_.reserve(servers_.size());
    for (int i = 0; i < static_cast<int>(servers_.size()); ++i) {
        Server& s = servers_[static_cast<std::size_t>(i)];
        // One stream supplies the whole profile, so the order of the draws below matters: adding,
        // removing or moving one changes the values drawn after it for every server.
        Draws draws(Key(i, kProfile, 0));
        s.address = Address(i);
        s.maxPlayers = static_cast<int>(draws.Between(8, 16));
        // Many quiet servers, a few busy ones: at the busiest hour from 0.01 to 0.3 joins a
        // minute, which with stays of 35 minutes on average fills 0 to 10 slots.
        const double u = draws.Uniform();
        // Cubing pushes most values toward the low end: u = 0.5 gives 0.01 + 0.29 * 0.125, about
        // 0.046 joins a minute, far below the middle of the range.
        s.popularity = 0.01 + 0.29 * u * u * u;
        // Most players live in this machine's time zone, some an hour or two either side.
        static constexpr int kShifts[] = {0, 0, 0, 0, 0, 60, -60, 120, -120, 60};
        s.shiftMinutes = kShifts[draws.Between(0, std::size(kShifts) - 1)];
        const double kind = draws.Uniform();
        s.schedule = kind < 0.6   ? Schedule::AllDay
                     : kind < 0.9 ? Schedule::OffAtNight
                                  : Schedule::Evenings;
        s.dayOffChance = s.schedule == Schedule::AllDay ? 0.01 : 0.05;
        s.vanishes = draws.Uniform() < 0.05;
        s.renameDays = draws.Between(30, 150);
        // The phase shifts where the period turns, so servers with equal periods need not change
        // on the same day. The mode and level phases work the same way, in minutes.
        s.renamePhase = draws.Between(0, s.renameDays - 1);
        s.modeMinutes = draws.Between(10, 60) * kMinutesPerDay;
        s.modePhase = draws.Between(0, s.modeMinutes - 1);
        s.levelMinutes = draws.Between(6 * 60, 4 * kMinutesPerDay);
        s.levelPhase = draws.Between(0, s.levelMinutes - 1);
        s.pingBase = static_cast<int>(draws.Between(20, 45));
        addresses_.push_back(s.address);
    }
}

quint32 ScaleModel::Address(int index) {
    return kScaleNetwork | static_cast<quint32>((index / kServersPerBlock) << 8) |
           static_cast<quint32>(index % kServersPerBlock + 1);
}

quint64 ScaleModel::Key(int index, int kind, qint64 at) const {
    // Each part goes in after a round of mixing, so index and time cannot simply trade places:
    // server 1 at time 2 and server 2 at time 1 get different inputs.
    return Mix(Mix(Mix(seed_ ^ static_cast<quint64>(kind)) ^ static_cast<quint64>(index)) ^
               static_cast<quint64>(at));
}

bool ScaleModel::Online(int index, qint64 minute, qint64 local) const {
    const Server& s = servers_[static_cast<std::size_t>(index)];
    const qint64 day = FloorDiv(minute, kMinutesPerDay);
    if (s.vanishes) {
        // In each 30 days, most likely once gone for 2 to 9 days.
        constexpr qint64 kBlockDays = 30;
        const qint64 block = FloorDiv(day, kBlockDays);
        // The previous block is tried too, because an absence can run past its block's end. One
        // that starts on day 28 of a block and lasts 5 days also covers the first three days of
        // the next.
        for (qint64 b = block - 1; b <= block; ++b) {
            Draws draws(Key(index, kVanish, b));
            if (draws.Uniform() < 0.7) {
                const qint64 first = b * kBlockDays + draws.Between(0, kBlockDays - 1);
                if (day >= first && day < first + draws.Between(2, 9)) {
                    return false;
                }
            }
        }
    }
    const qint64 localDay = FloorDiv(local, kMinutesPerDay);
    const qint64 ofDay = local - localDay * kMinutesPerDay;
    // Keyed by the local day, so every minute of that day gets the same answer.
    if (Draws(Key(index, kDayOff, localDay)).Uniform() < s.dayOffChance) {
        return false;
    }
    if (s.schedule == Schedule::OffAtNight) {
        // Off from between 01:00 and 03:30 for 4 to 9 hours.
        Draws draws(Key(index, kNight, localDay));
        // Today's draw is enough here: the break starts after midnight and ends by 12:30 at the
        // latest (210 + 540 = 750 minutes).
        const qint64 off = draws.Between(60, 210);
        if (ofDay >= off && ofDay < off + draws.Between(4 * 60, 9 * 60)) {
            return false;
        }
    } else if (s.schedule == Schedule::Evenings) {
        // On from between 16:00 and 19:00 until between 23:00 and 01:00.
        bool on = false;
        // An evening may last until 01:00, so yesterday's is tried as well, with the time counted
        // from yesterday's midnight. At 00:30 that is 30 + 1440 = 1470, still on if yesterday's
        // end was drawn later than 1470.
        for (qint64 d = localDay - 1; d <= localDay && !on; ++d) {
            Draws draws(Key(index, kEvening, d));
            const qint64 from = draws.Between(16 * 60, 19 * 60);
            const qint64 until = draws.Between(23 * 60, 25 * 60);
            const qint64 at = ofDay + (localDay - d) * kMinutesPerDay;
            on = at >= from && at < until;
        }
        if (!on) {
            return false;
        }
    }
    // A restart now and then (about one hour in 150): 1 to 5 minutes without an answer.
    const qint64 hour = FloorDiv(minute, 60);
    Draws restart(Key(index, kRestart, hour));
    if (restart.Uniform() < 1.0 / 150) {
        // The restart stays within its hour: one from minute 58 for 5 minutes covers only 58 and
        // 59, since the next hour has its own draw.
        const qint64 from = restart.Between(0, 59);
        const qint64 at = minute - hour * 60;
        return at < from || at >= from + restart.Between(1, 5);
    }
    return true;
}

double ScaleModel::JoinRate(const Server& server, qint64 local) const {
    const qint64 localDay = FloorDiv(local, kMinutesPerDay);
    const double hour = static_cast<double>(local - localDay * kMinutesPerDay) / 60.0;
    const int weekday = Weekday(localDay);
    // Hours from 21:00, the busiest hour, either way round the clock.
    const double fromPeak = std::min(std::abs(hour - 21.0), 24.0 - std::abs(hour - 21.0));
    // At 21:00 the shape is 1.06. At 01:00 the distance is 4 hours round the clock, not 20, which
    // gives about 0.14.
    double shape = 0.06 + std::exp(-std::pow(fromPeak / 2.5, 2));
    if (weekday >= 5) {
        // The second term adds an afternoon peak: at 15:00 a weekend day reaches about 0.59, a
        // weekday only about 0.06.
        shape = shape * 1.4 + 0.5 * std::exp(-std::pow((hour - 15.0) / 3.0, 2));
    } else if (weekday == 4 && hour >= 18) {
        shape *= 1.2;  // Friday evening
    }
    return server.popularity * shape;
}

void ScaleModel::Describe(int index, qint64 minute) {
    Server& s = servers_[static_cast<std::size_t>(index)];
    // The version counts whole periods, so the text depends on the minute asked for and not on
    // which minutes were described before. With 30 days and phase 10, day 19 is version 0 and day
    // 20 version 1. The initial -1 makes the first call fill in the text for minutes since 1970.
    const qint64 nameVersion =
        FloorDiv(FloorDiv(minute, kMinutesPerDay) + s.renamePhase, s.renameDays);
    if (nameVersion != s.nameVersion) {
        s.nameVersion = nameVersion;
        Draws base(Key(index, kName, 0));
        Draws draws(Key(index, kName, nameVersion));
        // A rename mostly keeps the server's own words and changes the tag; now and then the
        // name changes whole.
        Draws& words = draws.Uniform() < 0.25 ? draws : base;
        s.name =
            Pick(FirstWords(), words) + u' ' + Pick(SecondWords(), words) + Pick(Tags(), draws);
    }
    const qint64 modeVersion = FloorDiv(minute + s.modePhase, s.modeMinutes);
    if (modeVersion != s.modeVersion) {
        s.modeVersion = modeVersion;
        Draws draws(Key(index, kMode, modeVersion));
        s.mode = Pick(Modes(), draws);
    }
    const qint64 levelVersion = FloorDiv(minute + s.levelPhase, s.levelMinutes);
    if (levelVersion != s.levelVersion) {
        s.levelVersion = levelVersion;
        Draws draws(Key(index, kLevel, levelVersion));
        s.level = Pick(Levels(), draws);
    }
}

bool ScaleModel::Step(int index, qint64 minute, qint64 local) {
    Server& s = servers_[static_cast<std::size_t>(index)];
    // Departures come before joins, so a freed slot can be taken in the same minute. A player who
    // joins at minute 100 for 10 minutes counts from 100 to 109.
    std::erase_if(s.leaving, [minute](qint64 leaves) { return leaves <= minute; });
    if (!Online(index, minute, local)) {
        s.leaving.clear();  // a server that is down has no players
        return false;
    }
    Draws draws(Key(index, kJoins, minute));
    // The shift moves only the players' clock; Online is given this machine's local time.
    const int joins = Events(JoinRate(s, local + s.shiftMinutes), draws);
    for (int j = 0; j < joins; ++j) {
        // Drawn even when the server is full, so a player turned away does not change the stays of
        // those after them.
        const qint64 stay = draws.Between(10, 60);
        if (static_cast<int>(s.leaving.size()) < s.maxPlayers) {
            s.leaving.push_back(minute + stay);
        }
    }
    return true;
}

PassRecord ScaleModel::PassAt(qint64 minute) {
    // A first call, or one for a minute already passed, empties the servers and warms up again.
    // PassAt(1000) then steps minutes 820 to 1000, a following PassAt(1001) just one. A skipped
    // minute is still stepped, but not handed out.
    if (!started_ || minute < nextMinute_) {
        for (Server& s : servers_) {
            s.leaving.clear();
        }
        nextMinute_ = minute - kWarmUpMinutes;
        started_ = true;
    }
    PassRecord pass;
    for (; nextMinute_ <= minute; ++nextMinute_) {
        const qint64 at = nextMinute_;
        // The offset is looked up for each minute, so a change to or from summer time takes effect
        // at the right one.
        const qint64 local = at + QDateTime::fromSecsSinceEpoch(at * 60).offsetFromUtc() / 60;
        const bool recorded = at == minute;
        if (recorded) {
            pass.time = at * 60;
            pass.hostsQueried = static_cast<int>(servers_.size());
            pass.queried = addresses_;
            pass.sightings.reserve(servers_.size());
        }
        for (int i = 0; i < static_cast<int>(servers_.size()); ++i) {
            const bool online = Step(i, at, local);
            if (!recorded || !online) {
                continue;
            }
            Describe(i, at);
            const Server& s = servers_[static_cast<std::size_t>(i)];
            Sighting seen;
            seen.server.address = s.address;
            seen.server.name = s.name;
            seen.server.mode = s.mode;
            seen.server.level = s.level;
            seen.server.players = static_cast<int>(s.leaving.size());
            seen.server.maxPlayers = s.maxPlayers;
            Draws ping(Key(i, kPing, at));
            // The base is 20 to 45, so the sum runs from 12 to 60 and only the lower bound ever
            // takes effect.
            seen.pingMs = std::clamp(s.pingBase + static_cast<int>(ping.Between(-8, 15)), 20, 60);
            pass.sightings.push_back(std::move(seen));
        }
    }
    return pass;
}
