/*
 * Puts a fixed set of questions to a history database and returns the answers as JSON, so that two
 * databases of the same passes can be compared value by value. HistoryAnswers and
 * LongPeriodAnswers each open a HistoryReader and pass it to helpers that turn its structs into
 * objects and arrays; recorded passes are read through a second, read-only connection.
 * AnswerDifferences walks two such trees together and gives the path of each mismatch.
 * DailyFigureDifferences needs no second database, as it recomputes the daily figures from finer
 * tables of the same one.
 */
#include "tests/history/historyanswers.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cmath>
#include <limits>

#include "core/ipv4.h"
#include "history/historydatabase.h"
#include "history/historyreader.h"
#include "notify/passservers.h"

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

// The fields that a summary, a sighting and a recorded pass have in common. Callers add their own
// keys to the returned object and must not reuse one of these six, because insert replaces the
// value of an existing key.
QJsonObject Record(const ServerRecord& s) {
    return {{QStringLiteral("address"), IPv4Text(s.address)},
            {QStringLiteral("name"), s.name},
            {QStringLiteral("mode"), s.mode},
            {QStringLiteral("level"), s.level},
            {QStringLiteral("players"), s.players},
            {QStringLiteral("max"), s.maxPlayers}};
}

// Keeps the servers in the order the reader returns them. AnswerDifferences compares arrays by
// index, so equal figures listed in another order count as different.
QJsonArray Summaries(HistoryReader& reader, qint64 since, qint64 now) {
    QJsonArray out;
    for (const ServerSummary& s : reader.Servers(since, now)) {
        QJsonObject o = Record(s.server);
        o.insert(QStringLiteral("ping"), s.pingMs);
        o.insert(QStringLiteral("firstSeen"), s.firstSeen);
        o.insert(QStringLiteral("lastSeen"), s.lastSeen);
        o.insert(QStringLiteral("passesSeen"), s.passesSeen);
        o.insert(QStringLiteral("peakPlayers"), s.peakPlayers);
        o.insert(QStringLiteral("hoursWithPlayers"), s.hoursWithPlayers);
        o.insert(QStringLiteral("favourite"), s.favourite);
        o.insert(QStringLiteral("state"), static_cast<int>(s.state));
        o.insert(QStringLiteral("lastAsked"), s.lastAsked);
        o.insert(QStringLiteral("offlineSince"), s.offlineSince);
        out.append(o);
    }
    return out;
}

// A point is a bare triple, so its meaning lies in the order here: a difference at "points/4/2" is
// the peak of the fifth point.
QJsonArray Points(const std::vector<SeriesPoint>& points) {
    QJsonArray out;
    for (const SeriesPoint& p : points) {
        out.append(QJsonArray{p.time, p.players, p.peak});
    }
    return out;
}

// Records the bounds and step that the reader returns, not the arguments, so a store that chooses
// another step shows up by that value too. HistoryAnswers passes no server to ask about the whole
// list.
QJsonObject Series(HistoryReader& reader, qint64 from, qint64 to, std::optional<quint32> server) {
    const PlayersOverTime series = reader.PlayersOverTimeIn(from, to, server);
    QJsonArray servers;
    for (const ServerSeries& s : series.servers) {
        servers.append(QJsonObject{{QStringLiteral("address"), IPv4Text(s.address)},
                                   {QStringLiteral("name"), s.name},
                                   {QStringLiteral("points"), Points(s.points)}});
    }
    return {{QStringLiteral("from"), series.from},
            {QStringLiteral("to"), series.to},
            {QStringLiteral("step"), series.step},
            {QStringLiteral("firstPass"), series.firstPass},
            {QStringLiteral("total"), Points(series.total)},
            {QStringLiteral("servers"), servers}};
}

// The two arrays run in parallel, one element for each hour of the week. With the count beside the
// figure, equal player values that rest on a different number of counted hours still differ.
QJsonObject HourMap(HistoryReader& reader, qint64 from, qint64 to, std::optional<quint32> server) {
    const HourOfWeekMap map = reader.HourOfWeek(from, to, server);
    QJsonArray players;
    QJsonArray counted;
    for (int i = 0; i < kHoursPerWeek; ++i) {
        players.append(map.players[i]);
        counted.append(map.hoursCounted[i]);
    }
    return {{QStringLiteral("players"), players}, {QStringLiteral("counted"), counted}};
}

QJsonObject Pass(HistoryConnection& connection, qint64 id) {
    const RecordedPass pass = ReadRecordedPass(connection, id);
    QJsonArray servers;
    for (const PassServer& s : pass.servers) {
        QJsonObject o = Record(s.server);
        o.insert(QStringLiteral("favourite"), s.favourite);
        // A server without an earlier sighting gets a JSON null, which has another type than any
        // time and so cannot match one.
        o.insert(QStringLiteral("previousSeen"),
                 s.previousSeen ? QJsonValue(*s.previousSeen) : QJsonValue());
        o.insert(QStringLiteral("previousPlayers"), s.previousPlayers);
        servers.append(o);
    }
    return {{QStringLiteral("id"), pass.id},
            {QStringLiteral("time"), pass.time},
            {QStringLiteral("servers"), servers}};
}

}  // namespace

// The addresses choose which servers are asked about one by one; summaries and favourites come
// from the reader whatever the list holds. Both sides of a comparison need the same arguments:
// without recorded passes that key is left out, and a key on one side only is itself a difference.
QJsonObject HistoryAnswers(const QString& path, qint64 now, const std::vector<quint32>& addresses,
                           bool withRecordedPasses) {
    HistoryReader reader(path);
    QJsonObject answers;
    answers.insert(QStringLiteral("passes"), reader.PassCount());
    answers.insert(QStringLiteral("sightings"), reader.SightingCount());
    // -1 marks a history without a first pass, so the key is there and numeric either way.
    answers.insert(QStringLiteral("firstPass"), QJsonValue(reader.FirstPassTime().value_or(-1)));
    const qint64 latest = reader.LatestPassId();
    answers.insert(QStringLiteral("latestPass"), latest);
    QJsonArray favourites;
    for (const quint32 address : reader.Favourites()) {
        favourites.append(IPv4Text(address));
    }
    answers.insert(QStringLiteral("favourites"), favourites);

    // Periods that begin on an hour, in the middle of one, at the first pass and before it.
    const std::vector<std::pair<const char*, qint64>> sinces{
        {"all", 0},
        {"24h", now - kDay},
        {"90min", now - 90 * 60},
        {"7min", now - 7 * 60},
        {"half past", now - 30 * kHour - 30 * 60},
    };
    // With now at kGeneratedEnd, a midnight, "90min" begins at 22:30, "7min" at 23:53, between two
    // passes, and "half past" at 17:30 on the second day.
    QJsonObject summaries;
    for (const auto& [name, since] : sinces) {
        summaries.insert(QString::fromLatin1(name), Summaries(reader, since, now));
    }
    answers.insert(QStringLiteral("summaries"), summaries);

    std::vector<quint32> all = addresses;
    all.push_back(0x0A1E00FE);  // never seen
    QJsonObject servers;
    for (const quint32 address : all) {
        QJsonObject one;
        one.insert(QStringLiteral("hasSeen"), reader.HasSeen(address));
        const auto name = reader.LatestName(address);
        one.insert(QStringLiteral("latestName"), name ? QJsonValue(*name) : QJsonValue());
        // Every sighting of two servers that come and go; the last hours of each.
        std::vector<std::pair<const char*, qint64>> listings{{"sightings 3h", now - 3 * kHour}};
        if ((address & 0xFF) == 3 || (address & 0xFF) == 6) {
            listings.emplace_back("sightings", 0);
        }
        for (const auto& [label, since] : listings) {
            QJsonArray rows;
            for (const SightingRow& row : reader.Sightings(address, since)) {
                QJsonObject o = Record(row.server);
                o.insert(QStringLiteral("time"), row.time);
                rows.append(o);
            }
            one.insert(QString::fromLatin1(label), rows);
        }
        one.insert(QStringLiteral("series 24h"), Series(reader, now - kDay, now, address));
        one.insert(QStringLiteral("series all"), Series(reader, 0, now, address));
        one.insert(QStringLiteral("week"), HourMap(reader, 0, now, address));
        servers.insert(IPv4Text(address), one);
    }
    answers.insert(QStringLiteral("servers"), servers);

    // Step lengths of a minute, of several minutes and of whole hours.
    const std::vector<std::pair<const char*, std::pair<qint64, qint64>>> periods{
        {"90min", {now - 90 * 60, now}},
        {"24h", {now - kDay, now}},
        {"all", {0, now}},
        {"first day", {now - 3 * kDay, now - 2 * kDay}},
        {"30 days", {now - 30 * kDay, now}},
        {"odd", {now - 50 * kHour - 17 * 60, now - 7 * kHour - 3 * 60}},
    };
    // With now at kGeneratedEnd, "first day" begins exactly at the first pass, "30 days" begins 27
    // days before it, and "odd" runs from 21:43 on the first day to 16:57 on the third.
    QJsonObject series;
    QJsonObject weeks;
    for (const auto& [name, period] : periods) {
        series.insert(QString::fromLatin1(name),
                      Series(reader, period.first, period.second, std::nullopt));
        weeks.insert(QString::fromLatin1(name),
                     HourMap(reader, period.first, period.second, std::nullopt));
    }
    answers.insert(QStringLiteral("series"), series);
    answers.insert(QStringLiteral("weeks"), weeks);

    if (!withRecordedPasses) {
        return answers;
    }
    // The notifications' view of the first, some middle and the newest passes.
    HistoryConnection connection(path, HistoryAccess::ReadOnly);
    QJsonArray passes;
    // If ids count up from 1 in the order of GeneratedHistory, with 30 passes an hour, 180 and 181
    // are the passes of 05:58 and 06:00, when server 3 returns and server 6 falls silent. 720 and
    // 721 lie on either side of the first midnight, when server 4 goes away. The last id is one
    // above the newest.
    for (const qint64 id : {qint64{1}, qint64{2}, qint64{180}, qint64{181}, qint64{720},
                            qint64{721}, latest / 2, latest - 1, latest, latest + 1}) {
        passes.append(Pass(connection, id));
    }
    answers.insert(QStringLiteral("recorded passes"), passes);
    return answers;
}

QJsonObject LongPeriodAnswers(const QString& path, qint64 now,
                              const std::vector<quint32>& addresses) {
    HistoryReader reader(path);
    QJsonObject answers;
    // A period that ends with the newest day in part, and one that ends in the middle of a day
    // that holds passes after it.
    const std::vector<std::pair<const char*, std::pair<qint64, qint64>>> periods{
        {"400 days", {now - 400 * kDay, now}},
        {"500 days to mid-day", {now - 500 * kDay, now - kDay - 5 * kHour - 7 * 60}},
    };
    for (const auto& [name, period] : periods) {
        answers.insert(QString::fromLatin1(name),
                       Series(reader, period.first, period.second, std::nullopt));
        for (const quint32 address : addresses) {
            answers.insert(
                QStringLiteral("%1 %2").arg(QString::fromLatin1(name), IPv4Text(address)),
                Series(reader, period.first, period.second, address));
        }
    }
    answers.insert(QStringLiteral("summary 400 days"), Summaries(reader, now - 400 * kDay, now));
    return answers;
}

// An empty list means that the kept and the recomputed rows agree. A row with one differing figure
// is listed twice, under "kept" with the stored values and under "missing" with the recomputed
// ones.
QStringList DailyFigureDifferences(const QString& path) {
    HistoryConnection connection(path, HistoryAccess::ReadOnly);
    QSqlQuery pending(connection.Database());
    // Stays at the smallest value if the query fails or gives no row, and then the conditions
    // below leave no day out.
    qint64 filled = std::numeric_limits<qint64>::min();
    if (pending.exec(QStringLiteral("SELECT below FROM rollup")) && pending.next()) {
        filled = pending.value(0).toLongLong();
    }
    // Only one row was fetched, so the statement would otherwise stay active on this connection
    // until the function returns.
    pending.finish();
    const QString kept =
        QStringLiteral("SELECT day, server, passes, players, peak FROM daily WHERE day >= %1")
            .arg(filled);
    // Integer division turns hours since the epoch into a day number: 492336 / 24 = 20514. Passes
    // and players add up over the hours, while the day's peak is the highest hourly one.
    const QString added =
        QStringLiteral(
            "SELECT hour / 24, server, sum(passes), sum(players), max(peak) FROM hourly "
            "WHERE hour >= %1 * 24 GROUP BY 1, 2")
            .arg(filled / 24);
    const QString keptDays =
        QStringLiteral("SELECT day, passes, peak FROM days WHERE day >= %1").arg(filled);
    // The same day number, taken from seconds: 1772409600 / 86400 = 20514.
    const QString addedDays =
        QStringLiteral(
            "SELECT time / 86400, count(*), max(players) FROM passes WHERE time >= %1 * 86400 "
            "GROUP BY 1")
            .arg(filled / 86400);
    QStringList differences;
    // EXCEPT gives only the rows of its left side that the right side lacks, so each pair runs
    // both ways. It matches columns by position, so both queries must list them in the same order.
    for (const auto& [table, sql] :
         {std::pair{"daily kept", kept + QStringLiteral(" EXCEPT ") + added},
          std::pair{"daily missing", added + QStringLiteral(" EXCEPT ") + kept},
          std::pair{"days kept", keptDays + QStringLiteral(" EXCEPT ") + addedDays},
          std::pair{"days missing", addedDays + QStringLiteral(" EXCEPT ") + keptDays}}) {
        QSqlQuery query(connection.Database());
        if (!query.exec(sql)) {
            // A failed query counts as a difference; otherwise its lack of rows would look like
            // agreement.
            differences << QStringLiteral("%1: %2").arg(QString::fromLatin1(table),
                                                        query.lastError().text());
            continue;
        }
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                values << query.value(i).toString();
            }
            differences << QStringLiteral("%1: %2").arg(QString::fromLatin1(table),
                                                        values.join(u','));
        }
    }
    return differences;
}

QStringList AnswerDifferences(const QJsonValue& expected, const QJsonValue& actual,
                              const QString& path) {
    // Objects and arrays are shortened to keep a message on one line. A null prints as "null",
    // while a value that is absent prints as nothing.
    const auto show = [](const QJsonValue& v) {
        if (v.isObject()) {
            return QStringLiteral("{...}");
        }
        if (v.isArray()) {
            return QStringLiteral("[%1 items]").arg(v.toArray().size());
        }
        return v.toVariant().toString() + (v.isNull() ? QStringLiteral("null") : QString());
    };
    // The branches below test only the expected value and rely on both types being equal. A key
    // absent on one side reads as undefined and is caught here.
    if (expected.type() != actual.type()) {
        return {
            QStringLiteral("%1: expected %2, actual %3").arg(path, show(expected), show(actual))};
    }
    QStringList differences;
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject();
        const QJsonObject a = actual.toObject();
        // Keys of both sides are joined, so one that only the actual answers have is found as
        // well.
        QStringList keys = e.keys() + a.keys();
        keys.removeDuplicates();
        for (const QString& key : keys) {
            differences += AnswerDifferences(e.value(key), a.value(key), path + u'/' + key);
        }
    } else if (expected.isArray()) {
        const QJsonArray e = expected.toArray();
        const QJsonArray a = actual.toArray();
        if (e.size() != a.size()) {
            differences.append(QStringLiteral("%1: expected %2 items, actual %3")
                                   .arg(path)
                                   .arg(e.size())
                                   .arg(a.size()));
        }
        // After a length mismatch the common part is still compared: [1,2,3] against [1,5] gives
        // the item counts and a difference at index 1.
        for (qsizetype i = 0; i < std::min(e.size(), a.size()); ++i) {
            differences += AnswerDifferences(e.at(i), a.at(i), path + QStringLiteral("/%1").arg(i));
        }
    } else if (expected.isDouble()) {
        const double e = expected.toDouble();
        const double a = actual.toDouble();
        // Averages may differ in their last digits by the order of summing. The allowance is
        // 0.000001 up to a magnitude of 1 and grows with the larger value beyond it, to 0.0002 at
        // 200.
        if (std::abs(e - a) > 1e-6 * std::max({1.0, std::abs(e), std::abs(a)})) {
            differences.append(QStringLiteral("%1: expected %2, actual %3")
                                   .arg(path, show(expected), show(actual)));
        }
    } else if (expected != actual) {
        differences.append(
            QStringLiteral("%1: expected %2, actual %3").arg(path, show(expected), show(actual)));
    }
    return differences;
}
