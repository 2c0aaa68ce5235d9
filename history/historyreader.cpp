#include "history/historyreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>

#include "history/passrecord.h"

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerWeek = 7 * 24 * kSecondsPerHour;

// Runs `sql` with `values` bound in order; throws HistoryError when it fails.
QSqlQuery Run(HistoryConnection& connection, const QString& sql,
              std::initializer_list<QVariant> values = {}) {
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    int i = 0;
    for (const QVariant& value : values) {
        query.bindValue(i++, value);
    }
    ok = ok && query.exec();
    if (!ok) {
        throw HistoryError(connection.ErrorMessage(
            QCoreApplication::translate("History", "cannot read"), query.lastError().text()));
    }
    return query;
}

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
        Run(c, QStringLiteral("SELECT id FROM servers WHERE address = ?"), {qint64{address}});
    if (!query.next()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// When the first pass of [from, to] began; of the server `serverId` when one is given, the
// first pass of the period that saw it. 0 when there is none.
qint64 FirstPassIn(HistoryConnection& c, qint64 from, qint64 to, std::optional<qint64> serverId) {
    // The passes in time order, each looked up in the sightings' key (pass, server): it stops
    // at the server's first sighting instead of reading all of them.
    QSqlQuery query =
        serverId ? Run(c,
                       QStringLiteral("SELECT p.time FROM passes p CROSS JOIN sightings s "
                                      "ON s.pass = p.id AND s.server = ? "
                                      "WHERE p.time >= ? AND p.time <= ? ORDER BY p.time LIMIT 1"),
                       {*serverId, from, to})
                 : Run(c,
                       QStringLiteral("SELECT min(time) FROM passes "
                                      "WHERE time >= ? AND time <= ?"),
                       {from, to});
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The most players of one pass in each step of `step` seconds over [from, to], by the step's
// start: each pass's players summed over its servers, the largest sum of the step. A step whose
// passes saw no server is left out (its peak is 0).
std::map<qint64, double> TotalPeaks(HistoryConnection& c, qint64 step, qint64 from, qint64 to) {
    // Pass by pass in time order, each summing its own run of the sightings' key (pass,
    // server): a join would read every sighting of every server and sort them by pass.
    QSqlQuery query =
        Run(c,
            QStringLiteral("SELECT (time / ?) * ?, max(players) FROM (SELECT p.time AS time, "
                           "(SELECT sum(s.players) FROM sightings s WHERE s.pass = p.id) "
                           "AS players FROM passes p WHERE p.time >= ? AND p.time <= ?) "
                           "GROUP BY 1"),
            {step, step, from, to});
    std::map<qint64, double> peaks;
    while (query.next()) {
        peaks[query.value(0).toLongLong()] = query.value(1).toDouble();
    }
    return peaks;
}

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
    }
    return connection_.get();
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
    // from the hourly figures, the part-hour at its start from the sightings themselves.
    QSqlQuery first = Run(c, QStringLiteral("SELECT min(id) FROM passes WHERE time >= ?"), {since});
    if (!first.next() || first.value(0).isNull()) {
        return {};
    }
    const qint64 sincePass = first.value(0).toLongLong();
    const qint64 boundaryHour = CeilDiv(since, kSecondsPerHour);
    QSqlQuery boundary = Run(c, QStringLiteral("SELECT min(id) FROM passes WHERE time >= ?"),
                             {boundaryHour * kSecondsPerHour});
    qint64 boundaryPass = std::numeric_limits<qint64>::max();
    if (boundary.next() && !boundary.value(0).isNull()) {
        boundaryPass = boundary.value(0).toLongLong();
    }

    struct Figures {
        int passes = 0;
        int peak = 0;
        int hoursWithPlayers = 0;
    };
    std::map<qint64, Figures> figures;  // by server id
    // Each row: server id, passes seen, peak players.
    const auto add = [&figures](QSqlQuery rows) {
        while (rows.next()) {
            Figures& f = figures[rows.value(0).toLongLong()];
            f.passes += rows.value(1).toInt();
            f.peak = std::max(f.peak, rows.value(2).toInt());
        }
    };
    add(Run(c,
            QStringLiteral("SELECT server, sum(passes), max(peak) FROM hourly "
                           "WHERE hour >= ? GROUP BY server"),
            {boundaryHour}));
    add(Run(c,
            QStringLiteral("SELECT server, count(*), max(players) FROM sightings "
                           "WHERE pass >= ? AND pass < ? GROUP BY server"),
            {sincePass, boundaryPass}));
    QSqlQuery active = Run(c,
                           QStringLiteral("SELECT server, count(*) FROM hourly WHERE hour >= ? "
                                          "AND hour * 3600 < ? AND peak > 0 GROUP BY server"),
                           {CeilDiv(now - kSecondsPerWeek, kSecondsPerHour), now});
    while (active.next()) {
        if (const auto found = figures.find(active.value(0).toLongLong()); found != figures.end()) {
            found->second.hoursWithPlayers = active.value(1).toInt();
        }
    }

    std::vector<ServerSummary> servers;
    QSqlQuery firstSeen(c.Database());
    firstSeen.prepare(
        QStringLiteral("SELECT p.time FROM sightings s JOIN passes p ON p.id = s.pass "
                       "WHERE s.server = ? AND s.pass >= ? ORDER BY s.pass LIMIT 1"));
    QSqlQuery latest(c.Database());
    latest.prepare(QStringLiteral(
        "SELECT p.time, n.name, n.mode, n.level, s.players, s.max, s.ping FROM sightings s "
        "JOIN passes p ON p.id = s.pass JOIN names n ON n.id = s.name "
        "WHERE s.server = ? ORDER BY s.pass DESC LIMIT 1"));
    // A version 1 file kept no queried addresses: its servers were asked at their last sighting.
    QSqlQuery known =
        Run(c, c.SchemaVersion() >= 2
                   ? QStringLiteral("SELECT id, address, favourite, asked, silent FROM servers")
                   : QStringLiteral("SELECT id, address, favourite, NULL, NULL FROM servers"));
    while (known.next()) {
        const qint64 id = known.value(0).toLongLong();
        const auto found = figures.find(id);
        if (found == figures.end() || found->second.passes == 0) {
            continue;
        }
        ServerSummary summary;
        summary.server.address = static_cast<quint32>(known.value(1).toLongLong());
        summary.favourite = known.value(2).toInt() != 0;
        summary.passesSeen = found->second.passes;
        summary.peakPlayers = found->second.peak;
        summary.hoursWithPlayers = found->second.hoursWithPlayers;
        firstSeen.bindValue(0, id);
        firstSeen.bindValue(1, sincePass);
        latest.bindValue(0, id);
        if (!firstSeen.exec() || !firstSeen.next() || !latest.exec() || !latest.next()) {
            throw HistoryError(c.ErrorMessage(QCoreApplication::translate("History", "cannot read"),
                                              latest.lastError().text()));
        }
        summary.firstSeen = firstSeen.value(0).toLongLong();
        summary.lastSeen = latest.value(0).toLongLong();
        summary.server.name = latest.value(1).toString();
        summary.server.mode = latest.value(2).toString();
        summary.server.level = latest.value(3).toString();
        summary.server.players = latest.value(4).toInt();
        summary.server.maxPlayers = latest.value(5).toInt();
        summary.pingMs = latest.value(6).toInt();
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
        firstSeen.finish();
        latest.finish();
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
    QSqlQuery query = Run(*connection_,
                          QStringLiteral("SELECT EXISTS (SELECT 1 FROM servers v JOIN sightings s "
                                         "ON s.server = v.id WHERE v.address = ?)"),
                          {static_cast<qint64>(address)});
    return query.next() && query.value(0).toInt() != 0;
}

std::optional<QString> HistoryReader::LatestName(quint32 address) {
    if (Connection() == nullptr) {
        return std::nullopt;
    }
    QSqlQuery query = Run(*connection_,
                          QStringLiteral("SELECT n.name FROM servers v JOIN sightings s "
                                         "ON s.server = v.id JOIN names n ON n.id = s.name "
                                         "WHERE v.address = ? ORDER BY s.pass DESC LIMIT 1"),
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
    QSqlQuery query =
        Run(*connection_,
            QStringLiteral("SELECT p.time, n.name, n.mode, n.level, s.players, s.max, s.ping "
                           "FROM servers v JOIN sightings s ON s.server = v.id "
                           "JOIN passes p ON p.id = s.pass JOIN names n ON n.id = s.name "
                           "WHERE v.address = ? AND p.time >= ? ORDER BY s.pass"),
            {static_cast<qint64>(address), since});
    std::vector<SightingRow> rows;
    while (query.next()) {
        rows.push_back(SightingRow{
            query.value(0).toLongLong(),
            ServerRecord{address, query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString(), query.value(4).toInt(), query.value(5).toInt()},
            query.value(6).toInt()});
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

    // Passes per step: the divisor of every mean.
    std::map<qint64, int> passesPerStep;
    QSqlQuery passes = Run(c,
                           QStringLiteral("SELECT (time / ?) * ?, count(*) FROM passes "
                                          "WHERE time >= ? AND time <= ? GROUP BY 1"),
                           {step, step, from, to});
    while (passes.next()) {
        passesPerStep[passes.value(0).toLongLong()] = passes.value(1).toInt();
    }
    if (passesPerStep.empty()) {
        return result;
    }

    // Players summed and at their most per step and server: from the hourly figures when a step
    // holds whole hours (the period's ends rounded to hours), else from the sightings of the
    // period's passes.
    const QString serverFilter =
        serverId ? QStringLiteral(" AND server = %1").arg(*serverId) : QString();
    QSqlQuery sums =
        wholeHours
            ? Run(c,
                  QStringLiteral("SELECT (hour * 3600 / ?) * ?, server, sum(players), max(peak) "
                                 "FROM hourly WHERE hour >= ? AND hour <= ?%1 GROUP BY 1, server")
                      .arg(serverFilter),
                  {step, step, from / kSecondsPerHour, to / kSecondsPerHour})
            : Run(c,
                  QStringLiteral(
                      "SELECT (p.time / ?) * ?, s.server, sum(s.players), max(s.players) "
                      "FROM passes p JOIN sightings s ON s.pass = p.id "
                      "WHERE p.time >= ? AND p.time <= ?%1 GROUP BY 1, s.server")
                      .arg(
                          QString(serverFilter)
                              .replace(QStringLiteral(" server ="), QStringLiteral(" s.server ="))),
                  {step, step, from, to});
    struct Figures {
        double players = 0;  // the mean over the step's passes
        double peak = 0;     // the most in one of them
    };
    std::map<qint64, std::map<qint64, Figures>> perServer;  // server id -> step -> figures
    std::map<qint64, double> total;
    while (sums.next()) {
        const qint64 at = sums.value(0).toLongLong();
        const auto count = passesPerStep.find(at);
        if (count == passesPerStep.end()) {
            continue;
        }
        const double mean = sums.value(2).toDouble() / count->second;
        Figures& figures = perServer[sums.value(1).toLongLong()][at];
        figures.players += mean;
        figures.peak = std::max(figures.peak, sums.value(3).toDouble());
        total[at] += mean;
    }
    // The total's peak is one pass's players over all servers; of one server, its own.
    std::map<qint64, double> totalPeaks;
    if (serverId) {
        for (const auto& [id, values] : perServer) {
            for (const auto& [at, figures] : values) {
                totalPeaks[at] = std::max(totalPeaks[at], figures.peak);
            }
        }
    } else {
        totalPeaks = TotalPeaks(c, step, from, to);
    }
    for (const auto& [at, count] : passesPerStep) {
        const auto players = total.find(at);
        const auto peak = totalPeaks.find(at);
        result.total.push_back(SeriesPoint{at, players != total.end() ? players->second : 0.0,
                                           peak != totalPeaks.end() ? peak->second : 0.0});
    }

    QSqlQuery names(c.Database());
    names.prepare(
        QStringLiteral("SELECT v.address, n.name FROM servers v "
                       "LEFT JOIN sightings s ON s.server = v.id AND s.pass = "
                       "(SELECT max(pass) FROM sightings WHERE server = v.id) "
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
    QSqlQuery passes = Run(c,
                           QStringLiteral("SELECT time / 3600, count(*) FROM passes "
                                          "WHERE time >= ? AND time <= ? GROUP BY 1"),
                           {from, to});
    while (passes.next()) {
        passesPerHour[passes.value(0).toLongLong()] = passes.value(1).toInt();
    }
    std::map<qint64, double> playersPerHour;
    QSqlQuery sums =
        server ? Run(c,
                     QStringLiteral("SELECT hour, sum(players) FROM hourly WHERE hour >= ? AND "
                                    "hour <= ? AND server = (SELECT id FROM servers WHERE "
                                    "address = ?) GROUP BY hour"),
                     {from / kSecondsPerHour, to / kSecondsPerHour, static_cast<qint64>(*server)})
               : Run(c,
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
    QSqlQuery query = Run(*connection_, QStringLiteral("SELECT address FROM servers WHERE "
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
}

std::optional<qint64> HistoryReader::FirstPassTime() {
    if (Connection() == nullptr) {
        return std::nullopt;
    }
    QSqlQuery query = Run(*connection_, QStringLiteral("SELECT min(time) FROM passes"));
    if (!query.next() || query.value(0).isNull()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

qint64 HistoryReader::LatestPassId() {
    if (Connection() == nullptr) {
        return 0;
    }
    QSqlQuery query = Run(*connection_, QStringLiteral("SELECT coalesce(max(id), 0) FROM passes"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 HistoryReader::PassCount() {
    if (Connection() == nullptr) {
        return 0;
    }
    QSqlQuery query = Run(*connection_, QStringLiteral("SELECT count(*) FROM passes"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 HistoryReader::SightingCount() {
    if (Connection() == nullptr) {
        return 0;
    }
    QSqlQuery query = Run(*connection_, QStringLiteral("SELECT count(*) FROM sightings"));
    return query.next() ? query.value(0).toLongLong() : 0;
}
