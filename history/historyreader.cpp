#include "history/historyreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>

#include "history/dailyfigures.h"
#include "history/historywriter.h"
#include "history/passrecord.h"
#include "history/serverchanges.h"

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerWeek = 7 * 24 * kSecondsPerHour;

qint64 CeilDiv(qint64 value, qint64 divisor) {
    return value >= 0 ? (value + divisor - 1) / divisor : value / divisor;
}

// The step for a period: a round length, so that the period holds at most kMaxSeriesPoints.
qint64 StepFor(qint64 from, qint64 to) {
    static constexpr qint64 kSteps[] = {60,   120,   300,   600,   900,   1800,   3600,
                                        7200, 10800, 21600, 43200, 86400, 172800, 604800};
    const qint64 span = std::max<qint64>(to - from, 1);
    for (const qint64 step : kSteps) {
        if (span / step < kMaxSeriesPoints) {
            return step;
        }
    }
    return CeilDiv(span, kMaxSeriesPoints);
}

qint64 FloorTo(qint64 time, qint64 step) {
    const qint64 q = time / step;
    return (time < 0 && q * step != time ? q - 1 : q) * step;
}

// The id of the server at `address`; nothing when the history does not know it.
std::optional<qint64> ServerId(HistoryConnection& c, quint32 address) {
    QSqlQuery query =
        RunQuery(c, QStringLiteral("SELECT id FROM servers WHERE address = ?"), {qint64{address}});
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// The first and last pass ids of [from, to]; nothing when no pass began in it.
std::optional<std::pair<qint64, qint64>> PassesIn(HistoryConnection& c, qint64 from, qint64 to) {
    QSqlQuery query = RunQuery(
        c, QStringLiteral("SELECT min(id), max(id) FROM passes WHERE time >= ? AND time <= ?"),
        {from, to});
    if (!query.next() || query.value(0).isNull()) {
        return std::nullopt;
    }
    return std::pair{query.value(0).toLongLong(), query.value(1).toLongLong()};
}

// When pass `id` began; nothing when it is not kept.
std::optional<qint64> PassTime(HistoryConnection& c, qint64 id) {
    QSqlQuery query = RunQuery(c, QStringLiteral("SELECT time FROM passes WHERE id = ?"), {id});
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// The oldest pass's id; 0 when there is none.
qint64 OldestPass(HistoryConnection& c) {
    QSqlQuery query = RunQuery(c, QStringLiteral("SELECT coalesce(min(id), 0) FROM passes"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The newest pass's id; 0 when there is none.
qint64 NewestPass(HistoryConnection& c) {
    QSqlQuery query = RunQuery(c, QStringLiteral("SELECT coalesce(max(id), 0) FROM passes"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

// When the first pass of [from, to] began; of the server `serverId` when one is given, the
// first pass of the period that saw it. 0 when there is none.
qint64 FirstPassIn(HistoryConnection& c, qint64 from, qint64 to, std::optional<qint64> serverId) {
    const auto passes = PassesIn(c, from, to);
    if (!passes) {
        return 0;
    }
    if (!serverId) {
        return PassTime(c, passes->first).value_or(0);
    }
    const auto seen = FirstSeen(c, *serverId, passes->first, passes->second);
    return seen ? PassTime(c, *seen).value_or(0) : 0;
}

// A run of whole days [first, last] that a period's figures take from the daily rows.
struct WholeDays {
    qint64 first = 0;
    qint64 last = -1;

    bool Empty() const { return first > last; }
};

// The whole days of [from, to] whose daily figures are filled, when each lies in one step of
// `step` seconds (a whole number of days); none otherwise.
WholeDays WholeDaysIn(HistoryConnection& c, qint64 step, qint64 from, qint64 to) {
    if (step % kSecondsPerDay != 0) {
        return {};
    }
    WholeDays days{CeilDiv(from, kSecondsPerDay),
                   FloorTo(to + 1, kSecondsPerDay) / kSecondsPerDay - 1};
    if (const auto filled = FirstFilledDay(c)) {
        days.first = std::max(days.first, *filled);
    }
    return days;
}

// The parts of [from, to] (in units of `unit` seconds: hours or seconds) outside `days`, each
// as [first, last] in those units.
std::vector<std::pair<qint64, qint64>> OutsideDays(qint64 from, qint64 to, const WholeDays& days,
                                                   qint64 unit) {
    if (days.Empty()) {
        return {{from, to}};
    }
    std::vector<std::pair<qint64, qint64>> parts;
    const qint64 perDay = kSecondsPerDay / unit;
    if (from < days.first * perDay) {
        parts.emplace_back(from, days.first * perDay - 1);
    }
    if ((days.last + 1) * perDay <= to) {
        parts.emplace_back((days.last + 1) * perDay, to);
    }
    return parts;
}

// Of each step of `step` seconds over [from, to], by the step's start: how many passes began in
// it, and the most players of one of them (each pass keeps its servers' players together).
struct StepPasses {
    int passes = 0;
    double peak = 0;
};

std::map<qint64, StepPasses> PassesPerStep(HistoryConnection& c, qint64 step, qint64 from,
                                           qint64 to, const WholeDays& days) {
    std::map<qint64, StepPasses> steps;
    const auto add = [&steps](QSqlQuery& query) {
        while (query.next()) {
            StepPasses& at = steps[query.value(0).toLongLong()];
            at.passes += query.value(1).toInt();
            at.peak = std::max(at.peak, query.value(2).toDouble());
        }
    };
    for (const auto& [first, last] : OutsideDays(from, to, days, 1)) {
        QSqlQuery query =
            RunQuery(c,
                     QStringLiteral("SELECT (time / ?) * ?, count(*), max(players) FROM passes "
                                    "WHERE time >= ? AND time <= ? GROUP BY 1"),
                     {step, step, first, last});
        add(query);
    }
    if (!days.Empty()) {
        QSqlQuery query =
            RunQuery(c,
                     QStringLiteral("SELECT (day * 86400 / ?) * ?, sum(passes), max(peak) FROM "
                                    "days WHERE day >= ? AND day <= ? GROUP BY 1"),
                     {step, step, days.first, days.last});
        add(query);
    }
    return steps;
}

// Name, mode and level by name id, each read once.
class NameTexts {
public:
    explicit NameTexts(HistoryConnection& c) : c_(c) {}

    // The record of a server at `address` as `change` saw it.
    ServerRecord RecordOf(quint32 address, const ServerChange& change) {
        ServerRecord record{address, {}, {}, {}, change.players, change.maxPlayers};
        if (change.name) {
            auto found = texts_.find(*change.name);
            if (found == texts_.end()) {
                QSqlQuery query =
                    RunQuery(c_, QStringLiteral("SELECT name, mode, level FROM names WHERE id = ?"),
                             {*change.name});
                std::array<QString, 3> texts;
                if (query.next()) {
                    texts = {query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString()};
                }
                found = texts_.emplace(*change.name, texts).first;
            }
            record.name = found->second[0];
            record.mode = found->second[1];
            record.level = found->second[2];
        }
        return record;
    }

private:
    HistoryConnection& c_;
    std::map<qint64, std::array<QString, 3>> texts_;
};

}  // namespace

HistoryReader::HistoryReader(const QString& path) : path_(path) {
    Connection();
}

HistoryConnection* HistoryReader::Connection() {
    if (!connection_) {
        try {
            connection_ = std::make_unique<HistoryConnection>(path_, HistoryAccess::ReadOnly);
        } catch (const HistoryFileMissing&) {
            return nullptr;  // nothing recorded yet: an empty history
        }
        if (connection_->SchemaVersion() < kHistorySchemaVersion) {
            ReadUpToDateCopy();
        }
    }
    return connection_.get();
}

void HistoryReader::ReadUpToDateCopy() {
    // A file no writer has brought up to date since this layout came: read a copy of it that is.
    // The copy is consistent even while another program writes the file (a snapshot of one
    // transaction), and the file itself is left as it is.
    upToDate_ = std::make_unique<QTemporaryDir>();
    const QString copy = upToDate_->filePath(QStringLiteral("history.sqlite"));
    {
        QSqlQuery vacuum(connection_->Database());
        if (!upToDate_->isValid() || !vacuum.prepare(QStringLiteral("VACUUM INTO ?"))) {
            throw HistoryError(connection_->ErrorMessage(
                QCoreApplication::translate("History", "cannot read"),
                upToDate_->isValid() ? vacuum.lastError().text() : upToDate_->errorString()));
        }
        vacuum.bindValue(0, copy);
        if (!vacuum.exec()) {
            throw HistoryError(connection_->ErrorMessage(
                QCoreApplication::translate("History", "cannot read"), vacuum.lastError().text()));
        }
    }
    connection_.reset();
    {
        HistoryWriter writer(copy);
        while (writer.ConvertStep()) {
        }
    }
    connection_ = std::make_unique<HistoryConnection>(copy, HistoryAccess::ReadOnly);
}

bool HistoryReader::HasFile() {
    return Connection() != nullptr;
}

HistoryReader::~HistoryReader() = default;

std::vector<ServerSummary> HistoryReader::Servers(qint64 since, qint64 now) {
    if (Connection() == nullptr) {
        return {};
    }
    HistoryConnection& c = *connection_;
    // The pass ids grow with the passes' times, so a period is a range of ids: whole hours come
    // from the hourly figures, the part-hour at its start from the changes themselves.
    QSqlQuery first =
        RunQuery(c, QStringLiteral("SELECT min(id) FROM passes WHERE time >= ?"), {since});
    if (!first.next() || first.value(0).isNull()) {
        return {};
    }
    const qint64 sincePass = first.value(0).toLongLong();
    const qint64 newestPass = NewestPass(c);
    const qint64 boundaryHour = CeilDiv(since, kSecondsPerHour);
    QSqlQuery boundary = RunQuery(c, QStringLiteral("SELECT min(id) FROM passes WHERE time >= ?"),
                                  {boundaryHour * kSecondsPerHour});
    qint64 boundaryPass = newestPass + 1;
    if (boundary.next() && !boundary.value(0).isNull()) {
        boundaryPass = boundary.value(0).toLongLong();
    }

    struct Figures {
        int passes = 0;
        int peak = 0;
        int hoursWithPlayers = 0;
    };
    std::map<qint64, Figures> figures;  // by server id
    // Whole days from the daily figures, the hours before the first of them from the hourly
    // ones. "+server": the rows of the period through the figures' key (hour or day, server),
    // grouped afterwards; grouping along an index by server would read every row of every server.
    qint64 firstDay = CeilDiv(boundaryHour, kHoursPerDay);
    if (const auto filled = FirstFilledDay(c)) {
        firstDay = std::max(firstDay, *filled);
    }
    const auto addFigures = [&figures](QSqlQuery& rows) {
        while (rows.next()) {
            Figures& f = figures[rows.value(0).toLongLong()];
            f.passes += rows.value(1).toInt();
            f.peak = std::max(f.peak, rows.value(2).toInt());
        }
    };
    QSqlQuery hours = RunQuery(c,
                               QStringLiteral("SELECT server, sum(passes), max(peak) FROM hourly "
                                              "WHERE hour >= ? AND hour < ? GROUP BY +server"),
                               {boundaryHour, firstDay * kHoursPerDay});
    addFigures(hours);
    QSqlQuery days = RunQuery(c,
                              QStringLiteral("SELECT server, sum(passes), max(peak) FROM daily "
                                             "WHERE day >= ? GROUP BY +server"),
                              {firstDay});
    addFigures(days);
    if (sincePass < boundaryPass) {
        // The servers seen in the hour the period begins in, over its passes from `since` on.
        QSqlQuery partial = RunQuery(c, QStringLiteral("SELECT server FROM hourly WHERE hour = ?"),
                                     {boundaryHour - 1});
        std::vector<qint64> ids;
        while (partial.next()) {
            ids.push_back(partial.value(0).toLongLong());
        }
        for (const qint64 id : ids) {
            for (const SeenRun& run : SeenRuns(c, id, sincePass, boundaryPass - 1)) {
                Figures& f = figures[id];
                f.passes += static_cast<int>(run.last - run.first + 1);
                f.peak = std::max(f.peak, run.change.players);
            }
        }
    }
    QSqlQuery active =
        RunQuery(c,
                 QStringLiteral("SELECT server, count(*) FROM hourly WHERE hour >= ? "
                                "AND hour * 3600 < ? AND peak > 0 GROUP BY +server"),
                 {CeilDiv(now - kSecondsPerWeek, kSecondsPerHour), now});
    while (active.next()) {
        if (const auto found = figures.find(active.value(0).toLongLong()); found != figures.end()) {
            found->second.hoursWithPlayers = active.value(1).toInt();
        }
    }

    std::vector<ServerSummary> servers;
    NameTexts names(c);
    QSqlQuery known = RunQuery(
        c, QStringLiteral("SELECT id, address, favourite, asked, silent, ping FROM servers"));
    while (known.next()) {
        const qint64 id = known.value(0).toLongLong();
        const auto found = figures.find(id);
        if (found == figures.end() || found->second.passes == 0) {
            continue;
        }
        const auto latest = LatestSeen(c, id, newestPass);
        const auto firstSeen = FirstSeen(c, id, sincePass, newestPass);
        if (!latest || !firstSeen) {
            continue;
        }
        ServerSummary summary;
        summary.server =
            names.RecordOf(static_cast<quint32>(known.value(1).toLongLong()), latest->change);
        summary.favourite = known.value(2).toInt() != 0;
        summary.passesSeen = found->second.passes;
        summary.peakPlayers = found->second.peak;
        summary.hoursWithPlayers = found->second.hoursWithPlayers;
        summary.firstSeen = PassTime(c, *firstSeen).value_or(0);
        summary.lastSeen = PassTime(c, latest->last).value_or(0);
        summary.pingMs = known.value(5).toInt();
        summary.lastAsked = known.value(3).isNull()
                                ? summary.lastSeen
                                : std::max(known.value(3).toLongLong(), summary.lastSeen);
        if (summary.lastAsked < now - kCheckedWithinSeconds) {
            summary.state = ServerState::NotChecked;
        } else if (!known.value(4).isNull()) {
            summary.state = ServerState::Offline;
            summary.offlineSince = known.value(4).toLongLong();
        } else {
            summary.state = ServerState::Online;
        }
        servers.push_back(std::move(summary));
    }
    std::sort(servers.begin(), servers.end(), [](const ServerSummary& a, const ServerSummary& b) {
        return a.server.address < b.server.address;
    });
    return servers;
}

bool HistoryReader::HasSeen(quint32 address) {
    if (Connection() == nullptr) {
        return false;
    }
    QSqlQuery query =
        RunQuery(*connection_,
                 QStringLiteral("SELECT EXISTS (SELECT 1 FROM servers v JOIN changes c "
                                "ON c.server = v.id WHERE v.address = ? AND "
                                "c.name IS NOT NULL)"),
                 {static_cast<qint64>(address)});
    return query.next() && query.value(0).toInt() != 0;
}

std::optional<QString> HistoryReader::LatestName(quint32 address) {
    if (Connection() == nullptr) {
        return std::nullopt;
    }
    QSqlQuery query = RunQuery(*connection_,
                               QStringLiteral("SELECT n.name FROM servers v JOIN changes c "
                                              "ON c.server = v.id JOIN names n ON n.id = c.name "
                                              "WHERE v.address = ? ORDER BY c.pass DESC LIMIT 1"),
                               {static_cast<qint64>(address)});
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toString();
}

std::vector<SightingRow> HistoryReader::Sightings(quint32 address, qint64 since) {
    if (Connection() == nullptr) {
        return {};
    }
    HistoryConnection& c = *connection_;
    const auto serverId = ServerId(c, address);
    const auto passes = PassesIn(c, since, std::numeric_limits<qint64>::max());
    if (!serverId || !passes) {
        return {};
    }
    std::vector<SightingRow> rows;
    NameTexts names(c);
    QSqlQuery times(c.Database());
    times.setForwardOnly(true);
    times.prepare(QStringLiteral("SELECT time FROM passes WHERE id >= ? AND id <= ? ORDER BY id"));
    for (const SeenRun& run : SeenRuns(c, *serverId, passes->first, passes->second)) {
        const ServerRecord record = names.RecordOf(address, run.change);
        times.bindValue(0, run.first);
        times.bindValue(1, run.last);
        if (!times.exec()) {
            throw HistoryError(c.ErrorMessage(QCoreApplication::translate("History", "cannot read"),
                                              times.lastError().text()));
        }
        while (times.next()) {
            rows.push_back(SightingRow{times.value(0).toLongLong(), record, run.change.ping});
        }
        times.finish();
    }
    return rows;
}

PlayersOverTime HistoryReader::PlayersOverTimeIn(qint64 from, qint64 to,
                                                 std::optional<quint32> server) {
    PlayersOverTime result;
    result.from = from;
    result.to = to;
    result.step = StepFor(from, to);
    if (Connection() == nullptr) {
        return result;
    }
    HistoryConnection& c = *connection_;
    std::optional<qint64> serverId;
    if (server) {
        serverId = ServerId(c, *server);
        if (!serverId) {
            // Not known: no sighting matches, and each step of the period's passes is 0.
            serverId = -1;
        }
    }
    result.firstPass = FirstPassIn(c, from, to, serverId);
    const qint64 step = result.step;
    const bool wholeHours = step % kSecondsPerHour == 0;
    if (wholeHours) {
        // The hourly figures hold whole hours: the period grows to the hours it touches.
        from = FloorTo(from, step);
        to = FloorTo(to, kSecondsPerHour) + kSecondsPerHour - 1;
    }

    // A step of whole days takes them from the daily figures.
    const WholeDays days = WholeDaysIn(c, step, from, to);
    // Passes per step: the divisor of every mean.
    const std::map<qint64, StepPasses> passesPerStep = PassesPerStep(c, step, from, to, days);
    if (passesPerStep.empty()) {
        return result;
    }

    // Players summed and at their most per step and server: from the hourly figures when a step
    // holds whole hours (the period's ends rounded to hours), else from the changes over the
    // period's passes.
    struct Sums {
        double players = 0;
        double peak = 0;
    };
    std::map<qint64, std::map<qint64, Sums>> sums;  // server id -> step -> sums
    if (wholeHours) {
        const QString serverFilter =
            serverId ? QStringLiteral(" AND server = %1").arg(*serverId) : QString();
        const auto add = [&sums](QSqlQuery& rows) {
            while (rows.next()) {
                Sums& at = sums[rows.value(1).toLongLong()][rows.value(0).toLongLong()];
                at.players += rows.value(2).toDouble();
                at.peak = std::max(at.peak, rows.value(3).toDouble());
            }
        };
        for (const auto& [first, last] :
             OutsideDays(from / kSecondsPerHour, to / kSecondsPerHour, days, kSecondsPerHour)) {
            QSqlQuery rows = RunQuery(
                c,
                QStringLiteral("SELECT (hour * 3600 / ?) * ?, server, sum(players), max(peak) "
                               "FROM hourly WHERE hour >= ? AND hour <= ?%1 GROUP BY 1, +server")
                    .arg(serverFilter),
                {step, step, first, last});
            add(rows);
        }
        if (!days.Empty()) {
            QSqlQuery rows = RunQuery(
                c,
                QStringLiteral("SELECT (day * 86400 / ?) * ?, server, sum(players), max(peak) "
                               "FROM daily WHERE day >= ? AND day <= ?%1 GROUP BY 1, +server")
                    .arg(serverFilter),
                {step, step, days.first, days.last});
            add(rows);
        }
    } else {
        // Each pass of the period with its step, in id order (ids grow with time).
        std::vector<std::pair<qint64, qint64>> passSteps;
        QSqlQuery ids =
            RunQuery(c,
                     QStringLiteral("SELECT id, (time / ?) * ? FROM passes WHERE time >= ? "
                                    "AND time <= ? ORDER BY id"),
                     {step, step, from, to});
        while (ids.next()) {
            passSteps.emplace_back(ids.value(0).toLongLong(), ids.value(1).toLongLong());
        }
        ids.finish();
        std::vector<qint64> servers;
        if (serverId) {
            servers.push_back(*serverId);
        } else {
            // The servers seen in the hours the period touches.
            QSqlQuery seen = RunQuery(c,
                                      QStringLiteral("SELECT DISTINCT server FROM hourly WHERE "
                                                     "hour >= ? AND hour <= ?"),
                                      {FloorTo(from, kSecondsPerHour) / kSecondsPerHour,
                                       FloorTo(to, kSecondsPerHour) / kSecondsPerHour});
            while (seen.next()) {
                servers.push_back(seen.value(0).toLongLong());
            }
        }
        // Each pass's step as an index from the first step, so that a server's sums are an
        // array walked along its runs.
        const qint64 firstStep = passSteps.front().second;
        const size_t stepCount = size_t((passSteps.back().second - firstStep) / step) + 1;
        std::vector<Sums> perStep(stepCount);
        std::vector<bool> seenInStep(stepCount);
        for (const qint64 id : servers) {
            std::fill(perStep.begin(), perStep.end(), Sums{});
            std::fill(seenInStep.begin(), seenInStep.end(), false);
            for (const SeenRun& run :
                 SeenRuns(c, id, passSteps.front().first, passSteps.back().first)) {
                auto pass = std::lower_bound(passSteps.cbegin(), passSteps.cend(), run.first,
                                             [](const std::pair<qint64, qint64>& p, qint64 value) {
                                                 return p.first < value;
                                             });
                for (; pass != passSteps.cend() && pass->first <= run.last; ++pass) {
                    const size_t at = size_t((pass->second - firstStep) / step);
                    perStep[at].players += run.change.players;
                    perStep[at].peak = std::max(perStep[at].peak, double(run.change.players));
                    seenInStep[at] = true;
                }
            }
            for (size_t i = 0; i < stepCount; ++i) {
                if (seenInStep[i]) {
                    sums[id][firstStep + qint64(i) * step] = perStep[i];
                }
            }
        }
    }
    struct Figures {
        double players = 0;  // the mean over the step's passes
        double peak = 0;     // the most in one of them
    };
    std::map<qint64, std::map<qint64, Figures>> perServer;  // server id -> step -> figures
    std::map<qint64, double> total;
    for (const auto& [id, steps] : sums) {
        for (const auto& [at, sum] : steps) {
            const auto count = passesPerStep.find(at);
            if (count == passesPerStep.end()) {
                continue;
            }
            const double mean = sum.players / count->second.passes;
            Figures& figures = perServer[id][at];
            figures.players += mean;
            figures.peak = std::max(figures.peak, sum.peak);
            total[at] += mean;
        }
    }
    // The total's peak is one pass's players over all servers; of one server, its own.
    std::map<qint64, double> serverPeaks;
    for (const auto& [id, values] : perServer) {
        for (const auto& [at, figures] : values) {
            serverPeaks[at] = std::max(serverPeaks[at], figures.peak);
        }
    }
    for (const auto& [at, passes] : passesPerStep) {
        const auto players = total.find(at);
        double peak = passes.peak;
        if (serverId) {
            const auto own = serverPeaks.find(at);
            peak = own != serverPeaks.end() ? own->second : 0.0;
        }
        result.total.push_back(
            SeriesPoint{at, players != total.end() ? players->second : 0.0, peak});
    }

    QSqlQuery names(c.Database());
    names.prepare(
        QStringLiteral("SELECT v.address, n.name FROM servers v "
                       "LEFT JOIN changes s ON s.server = v.id AND s.pass = "
                       "(SELECT max(pass) FROM changes WHERE server = v.id AND name IS NOT NULL) "
                       "LEFT JOIN names n ON n.id = s.name WHERE v.id = ?"));
    for (const auto& [id, values] : perServer) {
        ServerSeries series;
        names.bindValue(0, id);
        if (names.exec() && names.next()) {
            series.address = static_cast<quint32>(names.value(0).toLongLong());
            series.name = names.value(1).toString();
        }
        names.finish();
        for (const auto& [at, count] : passesPerStep) {
            const auto value = values.find(at);
            series.points.push_back(value != values.end()
                                        ? SeriesPoint{at, value->second.players, value->second.peak}
                                        : SeriesPoint{at, 0.0, 0.0});
        }
        result.servers.push_back(std::move(series));
    }
    std::sort(result.servers.begin(), result.servers.end(),
              [](const ServerSeries& a, const ServerSeries& b) { return a.address < b.address; });
    return result;
}

HourOfWeekMap HistoryReader::HourOfWeek(qint64 from, qint64 to, std::optional<quint32> server) {
    if (Connection() == nullptr) {
        return {};
    }
    HistoryConnection& c = *connection_;
    std::map<qint64, int> passesPerHour;
    QSqlQuery passes = RunQuery(c,
                                QStringLiteral("SELECT time / 3600, count(*) FROM passes "
                                               "WHERE time >= ? AND time <= ? GROUP BY 1"),
                                {from, to});
    while (passes.next()) {
        passesPerHour[passes.value(0).toLongLong()] = passes.value(1).toInt();
    }
    std::map<qint64, double> playersPerHour;
    QSqlQuery sums =
        server
            ? RunQuery(c,
                       QStringLiteral("SELECT hour, sum(players) FROM hourly WHERE hour >= ? AND "
                                      "hour <= ? AND server = (SELECT id FROM servers WHERE "
                                      "address = ?) GROUP BY hour"),
                       {from / kSecondsPerHour, to / kSecondsPerHour, static_cast<qint64>(*server)})
            : RunQuery(c,
                       QStringLiteral("SELECT hour, sum(players) FROM hourly WHERE hour >= ? AND "
                                      "hour <= ? GROUP BY hour"),
                       {from / kSecondsPerHour, to / kSecondsPerHour});
    while (sums.next()) {
        playersPerHour[sums.value(0).toLongLong()] = sums.value(1).toDouble();
    }
    HourOfWeekMap map;
    for (const auto& [hour, count] : passesPerHour) {
        // The middle of the hour decides its local hour, so zones half an hour off UTC still
        // land each hour once.
        const QDateTime local =
            QDateTime::fromSecsSinceEpoch(hour * kSecondsPerHour + kSecondsPerHour / 2)
                .toLocalTime();
        const int index = (local.date().dayOfWeek() - 1) * 24 + local.time().hour();
        if (index < 0 || index >= kHoursPerWeek) {
            continue;
        }
        const auto players = playersPerHour.find(hour);
        map.players[index] += players != playersPerHour.end() ? players->second / count : 0.0;
        ++map.hoursCounted[index];
    }
    for (int i = 0; i < kHoursPerWeek; ++i) {
        if (map.hoursCounted[i] > 0) {
            map.players[i] /= map.hoursCounted[i];
        }
    }
    return map;
}

std::vector<quint32> HistoryReader::Favourites() {
    if (Connection() == nullptr) {
        return {};
    }
    QSqlQuery query = RunQuery(*connection_, QStringLiteral("SELECT address FROM servers WHERE "
                                                            "favourite <> 0 ORDER BY address"));
    std::vector<quint32> addresses;
    while (query.next()) {
        addresses.push_back(static_cast<quint32>(query.value(0).toLongLong()));
    }
    return addresses;
}

void HistoryReader::SetFavourite(quint32 address, bool favourite) {
    HistoryConnection writable(path_);
    QSqlQuery query(writable.Database());
    query.prepare(
        QStringLiteral("INSERT INTO servers (address, favourite) VALUES (?, ?) "
                       "ON CONFLICT (address) DO UPDATE SET favourite = excluded.favourite"));
    query.bindValue(0, static_cast<qint64>(address));
    query.bindValue(1, favourite ? 1 : 0);
    if (!query.exec()) {
        throw HistoryError(writable.ErrorMessage(
            QCoreApplication::translate("History", "cannot write"), query.lastError().text()));
    }
    query.finish();
    if (upToDate_) {
        // The file was of an older layout, which the mark brought up to date; no program records
        // into it, so it is brought over whole here, and read from now on.
        connection_.reset();
        upToDate_.reset();
        HistoryWriter writer(path_);
        while (writer.ConvertStep()) {
        }
    }
}

std::optional<qint64> HistoryReader::FirstPassTime() {
    if (Connection() == nullptr) {
        return std::nullopt;
    }
    QSqlQuery query = RunQuery(*connection_, QStringLiteral("SELECT min(time) FROM passes"));
    if (!query.next() || query.value(0).isNull()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

qint64 HistoryReader::LatestPassId() {
    if (upToDate_) {
        // A copy is read while the file is of an older layout; once a writer has brought the
        // file up to date (Quellin started recording), the file itself is read again, so that
        // a window polling here never shows the copy's passes as the latest.
        try {
            if (HistoryConnection(path_, HistoryAccess::ReadOnly).SchemaVersion() ==
                kHistorySchemaVersion) {
                connection_.reset();
                upToDate_.reset();
            }
        } catch (const HistoryError&) {
            // Read from the copy until the file can be read again.
        }
    }
    if (Connection() == nullptr) {
        return 0;
    }
    QSqlQuery query =
        RunQuery(*connection_, QStringLiteral("SELECT coalesce(max(id), 0) FROM passes"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 HistoryReader::PassCount() {
    if (Connection() == nullptr) {
        return 0;
    }
    QSqlQuery query = RunQuery(*connection_, QStringLiteral("SELECT count(*) FROM passes"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 HistoryReader::SightingCount() {
    if (Connection() == nullptr) {
        return 0;
    }
    // Each change that saw a server counts the passes until its next change, within the passes
    // kept.
    const qint64 first = OldestPass(*connection_);
    const qint64 end = NewestPass(*connection_) + 1;
    QSqlQuery query = RunQuery(
        *connection_,
        QStringLiteral("SELECT coalesce(sum(min(coalesce(next, ?), ?) - max(pass, ?)), 0) FROM "
                       "(SELECT pass, name, lead(pass) OVER (PARTITION BY server ORDER BY pass) "
                       "AS next FROM changes) WHERE name IS NOT NULL AND coalesce(next, ?) > ?"),
        {end, end, first, end, first});
    return query.next() ? query.value(0).toLongLong() : 0;
}
