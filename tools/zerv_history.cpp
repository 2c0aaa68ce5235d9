// zerv-history: reads the history Quellin keeps of every pass. Lists the servers seen with
// whether each answers now, one server's sightings, exports them as JSON or CSV, draws players
// over time and by hour of the week, and marks favourites. It only reads the history (the marks
// aside): a database that does not exist is never created.
//
// Exit status: 0 on success, 1 when the database or an output file could not be used or
// --server names a server never seen, 2 on bad usage.
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>
#include <optional>

#include "core/displaytext.h"
#include "core/ipv4.h"
#include "history/historypaths.h"
#include "history/historyreader.h"
#include "history/passrecord.h"
#include "sources/programversion.h"
#include "tools/historycharts.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A day of fixed length: on a day when the clocks change, "1d" still means 24 hours, not the same
// local time the day before.
constexpr qint64 kSecondsPerDay = 86400;

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-history", text);
}

// Hands `status` back, so that main can report an error and leave with "return Fail(...)". The
// message goes to stderr and stdout stays free for data.
int Fail(int status, const QString& message) {
    QTextStream(stderr) << "zerv-history: " << message << Qt::endl;
    return status;
}

// "7d", "24h", "30m", "90s", "2w": a length of time in seconds.
std::optional<qint64> ParsePeriod(const QString& text) {
    // Seven digits at most keep the result far inside qint64: "9999999w" is about 6.05 trillion
    // seconds. A sign, a fraction, a capital unit or a missing unit does not match; "0d" does, and
    // gives 0.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,7})([smhdw])$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const qint64 count = match.captured(1).toLongLong();
    switch (match.captured(2).at(0).unicode()) {
        case u's':
            return count;
        case u'm':
            return count * 60;
        case u'h':
            return count * 3600;
        case u'd':
            return count * kSecondsPerDay;
        // The pattern lets no unit but w get here: "2w" gives 2 * 7 * 86400 = 1209600 seconds.
        default:
            return count * 7 * kSecondsPerDay;
    }
}

// UTC, with a Z at the end, for the JSON and CSV formats: 0 gives "1970-01-01T00:00:00Z". Scripts
// can so compare times without knowing the time zone of the machine.
QString IsoTime(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(Qt::ISODate);
}

// For the tab-separated lines that people read. The text holds no offset from UTC, so in the hour
// that repeats when summer time ends two different times can look the same; IsoTime keeps them
// apart.
QString LocalTime(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A text from a server for a terminal line: control characters escaped, so it can neither drive
// the terminal nor forge lines or columns.
QString Plain(const QString& text) {
    return EscapeControlCharacters(text);
}

// One CSV field (RFC 4180): control characters escaped, quoted when it holds a comma or quote,
// and a text that a spreadsheet would take for a formula (=, +, -, @ first) led by an apostrophe.
QString CsvText(const QString& text) {
    // Escaping comes first: line ends are then no longer raw characters in the field, and a comma
    // or a quote is all that is left to need quoting.
    QString field = EscapeControlCharacters(text);
    // front() must not be called on an empty text, hence the first test. The apostrophe goes in
    // before the quoting, so it ends up inside the quotes: =a,b becomes "'=a,b".
    if (!field.isEmpty() && QStringLiteral("=+-@").contains(field.front())) {
        field.prepend(u'\'');
    }
    if (field.contains(u',') || field.contains(u'"')) {
        // Quotes inside the field are doubled before the outer ones are added, so the outer pair
        // stays single: a"b becomes "a""b".
        field = u'"' + field.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    }
    return field;
}

// "online", "offline" or "not checked": the same words in every format, for scripts.
QString StateName(ServerState state) {
    // The switch names each state and has no default, so a compiler can warn when a state is added
    // to ServerState but not here.
    switch (state) {
        case ServerState::Online:
            return QStringLiteral("online");
        case ServerState::Offline:
            return QStringLiteral("offline");
        case ServerState::NotChecked:
            break;
    }
    return QStringLiteral("not checked");
}

// Since when the state holds, where the history knows: an offline server since the first pass
// that found it silent, one not checked since the last pass that asked it.
std::optional<qint64> StateSince(const ServerSummary& s) {
    // An online server gets no time. The callers show that as null in JSON, an empty field in CSV
    // and the bare word "online" in the lines.
    switch (s.state) {
        case ServerState::Online:
            break;
        case ServerState::Offline:
            return s.offlineSince;
        case ServerState::NotChecked:
            return s.lastAsked;
    }
    return std::nullopt;
}

// Scripts depend on these keys, so a renamed key breaks them. QJsonObject keeps its keys sorted,
// so the order here is not the order printed. The texts go in as recorded, without
// EscapeControlCharacters, since the JSON writer escapes quotes, backslashes and characters below
// 0x20 itself. stateSince is present for every server, as null when there is no time.
QJsonObject ToJson(const ServerSummary& s) {
    return QJsonObject{
        {QStringLiteral("address"), IPv4Text(s.server.address)},
        {QStringLiteral("name"), s.server.name},
        {QStringLiteral("mode"), s.server.mode},
        {QStringLiteral("level"), s.server.level},
        {QStringLiteral("players"), s.server.players},
        {QStringLiteral("maxPlayers"), s.server.maxPlayers},
        {QStringLiteral("pingMs"), s.pingMs},
        {QStringLiteral("firstSeen"), IsoTime(s.firstSeen)},
        {QStringLiteral("lastSeen"), IsoTime(s.lastSeen)},
        {QStringLiteral("passesSeen"), s.passesSeen},
        {QStringLiteral("peakPlayers"), s.peakPlayers},
        {QStringLiteral("hoursWithPlayers7d"), s.hoursWithPlayers},
        {QStringLiteral("favourite"), s.favourite},
        {QStringLiteral("state"), StateName(s.state)},
        {QStringLiteral("stateSince"),
         StateSince(s) ? QJsonValue(IsoTime(*StateSince(s))) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastAsked"), IsoTime(s.lastAsked)}};
}

// Holds no address: sightings are printed for the one server named by --server, so the caller
// knows it already.
QJsonObject ToJson(const SightingRow& s) {
    return QJsonObject{{QStringLiteral("time"), IsoTime(s.time)},
                       {QStringLiteral("name"), s.server.name},
                       {QStringLiteral("mode"), s.server.mode},
                       {QStringLiteral("level"), s.server.level},
                       {QStringLiteral("players"), s.server.players},
                       {QStringLiteral("maxPlayers"), s.server.maxPlayers},
                       {QStringLiteral("pingMs"), s.pingMs}};
}

// Lines, the tab-separated text, is what main picks when neither --json nor --csv is given.
enum class Format { Lines, Json, Csv };

// The rows as one JSON array on one line.
template <typename Row>
void PrintJson(QTextStream& out, const std::vector<Row>& rows) {
    // The type of the row picks the ToJson overload. The whole array is built in memory before
    // anything is printed, and no rows give "[]", so the output is valid JSON even then.
    QJsonArray array;
    for (const Row& row : rows) {
        array.append(ToJson(row));
    }
    out << QJsonDocument(array).toJson(QJsonDocument::Compact) << '\n';
}

// What a chart of the server at `address` calls its line when the period holds none of its
// sightings: its latest name (cut, so the address after it stays whole) and its address.
QString ChartSubject(HistoryReader& reader, quint32 address) {
    constexpr qsizetype kSubjectNameChars = 22;
    const std::optional<QString> name = reader.LatestName(address);
    // Without a name the address stands alone, rather than in brackets after nothing.
    if (!name || name->isEmpty()) {
        return IPv4Text(address);
    }
    // The name is escaped before it is cut, because an escape is longer than the character it
    // replaces and would stretch a name cut earlier. Both texts go into one arg call: with two
    // calls in a row, a "%2" inside the server's name would be taken for the place of the address.
    return QStringLiteral("%1 (%2)").arg(
        ShortenText(EscapeControlCharacters(*name), kSubjectNameChars), IPv4Text(address));
}

// JSON is finished by PrintJson and returns early; CSV and lines share the loop below. Both of
// these print their header before the loop, so a history without servers still gives the header. A
// column added to one header needs its field at the same position in the matching list below, as
// nothing checks the two against each other.
void PrintServers(QTextStream& out, const std::vector<ServerSummary>& servers, Format format) {
    if (format == Format::Json) {
        PrintJson(out, servers);
        return;
    }
    if (format == Format::Csv) {
        out << "address,name,mode,level,players,maxPlayers,pingMs,firstSeen,lastSeen,passesSeen,"
               "peakPlayers,hoursWithPlayers7d,favourite,state,stateSince,lastAsked\r\n";
    } else {
        out << "address\tname\tstate\tfirst seen\tlast seen\tpasses seen\tpeak players\t"
               "hours with players (7 days)\n";
    }
    for (const ServerSummary& s : servers) {
        if (format == Format::Csv) {
            // Only the three texts that come from a server need CsvText. The other fields are
            // numbers, addresses, times and fixed words, which hold neither comma nor quote, so
            // joining them as they are keeps the 16 columns of the header.
            out << QStringList{IPv4Text(s.server.address),
                               CsvText(s.server.name),
                               CsvText(s.server.mode),
                               CsvText(s.server.level),
                               QString::number(s.server.players),
                               QString::number(s.server.maxPlayers),
                               QString::number(s.pingMs),
                               IsoTime(s.firstSeen),
                               IsoTime(s.lastSeen),
                               QString::number(s.passesSeen),
                               QString::number(s.peakPlayers),
                               QString::number(s.hoursWithPlayers),
                               s.favourite ? "1" : "0",
                               StateName(s.state),
                               StateSince(s) ? IsoTime(*StateSince(s)) : QString(),
                               IsoTime(s.lastAsked)}
                       .join(u',')
                << "\r\n";
        } else {
            out << QStringList{IPv4Text(s.server.address) +
                                   (s.favourite ? QStringLiteral(" *") : QString()),
                               Plain(s.server.name),
                               StateSince(s) ? StateName(s.state) + QStringLiteral(" since ") +
                                                   LocalTime(*StateSince(s))
                                             : StateName(s.state),
                               LocalTime(s.firstSeen),
                               LocalTime(s.lastSeen),
                               QString::number(s.passesSeen),
                               QString::number(s.peakPlayers),
                               QString::number(s.hoursWithPlayers)}
                       .join(u'\t')
                << '\n';
        }
    }
}

// Works like PrintServers, except that the tab-separated lines get no header; CSV does. Times are
// UTC in JSON and CSV but local in the lines. The rows are printed in the order given.
void PrintSightings(QTextStream& out, const std::vector<SightingRow>& rows, Format format) {
    if (format == Format::Json) {
        PrintJson(out, rows);
        return;
    }
    if (format == Format::Csv) {
        out << "time,name,mode,level,players,maxPlayers,pingMs\r\n";
    }
    for (const SightingRow& s : rows) {
        if (format == Format::Csv) {
            out << QStringList{IsoTime(s.time),
                               CsvText(s.server.name),
                               CsvText(s.server.mode),
                               CsvText(s.server.level),
                               QString::number(s.server.players),
                               QString::number(s.server.maxPlayers),
                               QString::number(s.pingMs)}
                       .join(u',')
                << "\r\n";
        } else {
            // Chained arg calls are fine for the players, since a number put in for %1 cannot
            // contain a place marker of its own.
            out << QStringList{LocalTime(s.time),
                               Plain(s.server.name),
                               Plain(s.server.mode),
                               Plain(s.server.level),
                               QStringLiteral("%1/%2")
                                   .arg(s.server.players)
                                   .arg(s.server.maxPlayers),
                               QStringLiteral("%1 ms").arg(s.pingMs)}
                       .join(u'\t')
                << '\n';
        }
    }
}

}  // namespace

// Checks every option before it touches the database, so bad usage ends with status 2 and no file
// opened or written. After that it does one thing: sets a favourite mark, draws a chart, or prints
// a list. Errors the reader throws as HistoryError are caught at the end and give status 1.
int main(int argc, char* argv[]) {
#ifndef Q_OS_WIN
    // The charts need fonts but no screen: without a platform named, draw offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Has to be set before QGuiApplication is constructed, which loads the platform plugin; on
        // a machine without a display the program would otherwise end right there. A platform the
        // user has named is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerv-history"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("Reads the history Quellin keeps of every pass.\n\n"
           "Without options: a header line, then one line per server seen, fields split by "
           "tabs: address (\"*\" after a favourite), latest name, state, first seen, last seen "
           "(local time), passes seen, peak players, hours with players in the last 7 days.\n\n"
           "The state is \"online\" (it answered the latest pass that asked it), \"offline since "
           "TIME\" (the passes since TIME asked it and got no answer) or \"not checked since "
           "TIME\" (no pass has asked it for five minutes, the last at TIME). --json and --csv "
           "give it as state (online, offline, not checked), stateSince and lastAsked.\n\n"
           "Exit status: 0 on success, 1 when the database or an output file could not be used "
           "(also a database that does not exist: it is never created) or --server names a server "
           "the history never saw, 2 on bad usage."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption json(QStringLiteral("json"), Tr("Print one JSON array."));
    const QCommandLineOption csv(QStringLiteral("csv"), Tr("Print CSV with a header line."));
    const QCommandLineOption since(QStringLiteral("since"),
                                   Tr("Only the passes of the last PERIOD: a number and s, m, "
                                      "h, d or w (7d, 24h, 30m). Default: the whole history."),
                                   QStringLiteral("PERIOD"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    Tr("Every pass that saw the server at ADDRESS; with --plot "
                                       "or --heatmap, that server only."),
                                    QStringLiteral("ADDRESS"));
    const QCommandLineOption plot(QStringLiteral("plot"),
                                  Tr("Draw players online over time, per server and in total, "
                                     "into FILE (.svg or .png)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption heatmap(QStringLiteral("heatmap"),
                                     Tr("Draw players by hour of the week (local time) into FILE "
                                        "(.svg or .png)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption favourite(QStringLiteral("favourite"),
                                       Tr("Mark the server at ADDRESS as a favourite."),
                                       QStringLiteral("ADDRESS"));
    const QCommandLineOption unfavourite(QStringLiteral("unfavourite"),
                                         Tr("Remove the favourite mark of the server at ADDRESS."),
                                         QStringLiteral("ADDRESS"));
    const QCommandLineOption db(QStringLiteral("db"),
                                Tr("Use the history database FILE (default: %1).")
                                    .arg(QStringLiteral("history.sqlite in Quellin's data folder")),
                                QStringLiteral("FILE"));
    parser.addOptions({json, csv, since, server, plot, heatmap, favourite, unfavourite, db});
    // parse() only reports errors and leaves the exit to the caller; process() would end the
    // program itself with status 1, which here means a failed database or output file.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(kExitUsage, parser.errorText());
    }
    // showHelp and showVersion end the process, so nothing after them runs. They come before the
    // other checks, so "--help --since x" shows the help instead of an error about the period.
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    if (!parser.positionalArguments().isEmpty()) {
        // The argument goes through Plain because it is printed to the terminal as part of the
        // message.
        return Fail(kExitUsage, Tr("unexpected argument \"%1\"; see --help")
                                    .arg(Plain(parser.positionalArguments().constFirst())));
    }
    if (parser.isSet(json) && parser.isSet(csv)) {
        return Fail(kExitUsage, Tr("--json and --csv exclude each other"));
    }
    // Counts the options that do something other than print a list; more than one is refused, not
    // run in turn. --json and --csv are not counted: next to one of these four they are accepted
    // but change nothing, as main returns before the format is used.
    const int actions = int(parser.isSet(plot)) + int(parser.isSet(heatmap)) +
                        int(parser.isSet(favourite)) + int(parser.isSet(unfavourite));
    if (actions > 1) {
        return Fail(kExitUsage, Tr("give one of --plot, --heatmap, --favourite, --unfavourite"));
    }
    // Parses the option's text anew at each call and gives nothing when it is no IPv4 address.
    const auto address = [&](const QCommandLineOption& option) -> std::optional<quint32> {
        return ParseIPv4(parser.value(option));
    };
    // Once this loop has passed, the address of each of these options that is set is known to
    // parse; the code below relies on that when it dereferences the result without a test.
    for (const QCommandLineOption* option : {&server, &favourite, &unfavourite}) {
        if (parser.isSet(*option) && !address(*option)) {
            return Fail(kExitUsage, Tr("--%1 takes an IPv4 address such as 192.0.2.1")
                                        .arg(option->names().constFirst()));
        }
    }
    // The file name is checked here because the chart writer itself refuses no extension: it would
    // write PNG data under any name that does not end in .svg.
    for (const QCommandLineOption* option : {&plot, &heatmap}) {
        if (parser.isSet(*option) && !IsChartFileName(parser.value(*option))) {
            return Fail(
                kExitUsage,
                Tr("--%1 writes a file ending in .svg or .png").arg(option->names().constFirst()));
        }
    }
    // The clock is read once, so the start and the end of the period are measured from the same
    // moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // 0, the start of 1970, lies before any pass and so stands for the whole history.
    qint64 from = 0;
    if (parser.isSet(since)) {
        const std::optional<qint64> period = ParsePeriod(parser.value(since));
        if (!period) {
            return Fail(kExitUsage, Tr("--since takes a period such as 7d, 24h or 30m"));
        }
        // With `now` at 1000000, "24h" gives 1000000 - 86400 = 913600.
        from = now - *period;
    }
    const Format format = parser.isSet(json)  ? Format::Json
                          : parser.isSet(csv) ? Format::Csv
                                              : Format::Lines;

    try {
        const QString path = parser.isSet(db) ? parser.value(db) : HistoryDatabaseLocation();
        HistoryReader reader(path);
        // Asked before any query, so a missing database gets a message of its own that names the
        // path.
        if (!reader.HasFile()) {
            return Fail(kExitFailed,
                        Tr("history database %1 does not exist (nothing has been recorded there)")
                            .arg(QDir::toNativeSeparators(path)));
        }
        if (parser.isSet(favourite) || parser.isSet(unfavourite)) {
            // At most one of the two is set, as checked above, so --favourite alone decides both
            // which address is read and whether the mark is set or removed. This branch returns
            // before --server is looked at.
            const bool mark = parser.isSet(favourite);
            reader.SetFavourite(*address(mark ? favourite : unfavourite), mark);
            return 0;
        }
        // Empty means all servers, both for the charts and for choosing the list to print.
        const std::optional<quint32> one =
            parser.isSet(server) ? address(server) : std::optional<quint32>();
        // Tells an address that was never seen from a known server without sightings in the
        // period: the first is an error, the second goes on and gives an empty list or chart.
        if (one && !reader.HasSeen(*one)) {
            return Fail(kExitFailed,
                        Tr("the history never saw a server at %1").arg(IPv4Text(*one)));
        }
        if (parser.isSet(plot) || parser.isSet(heatmap)) {
            // The chart starts at the first pass when no period is given.
            if (!parser.isSet(since)) {
                // A start of 0 would stretch the chart back to 1970. When no pass is recorded
                // there is no first time either, and the chart covers the last day.
                from = reader.FirstPassTime().value_or(now - kSecondsPerDay);
            }
            // The data the reader returns is a temporary that lives until this statement ends,
            // long enough because the writers paint before they return. The subject matters to the
            // players chart alone, and an empty one leaves the naming to the chart.
            const QString error =
                parser.isSet(plot) ? WritePlayersChart(reader.PlayersOverTimeIn(from, now, one),
                                                       parser.value(plot),
                                                       one ? ChartSubject(reader, *one) : QString())
                                   : WriteHourOfWeekChart(reader.HourOfWeek(from, now, one),
                                                          parser.value(heatmap));
            // The chart writers report failure by their text and not by HistoryError, so it is
            // turned into the exit status here.
            return error.isEmpty() ? 0 : Fail(kExitFailed, error);
        }
        QTextStream out(stdout);
        // Fixes the encoding that scripts receive, whatever the locale of the machine: names from
        // servers can hold characters beyond ASCII.
        out.setEncoding(QStringConverter::Utf8);
        // The rows are read in full, as the argument of the call, before printing starts. When the
        // reader throws, stdout has received nothing, not even a header.
        if (one) {
            PrintSightings(out, reader.Sightings(*one, from), format);
        } else {
            PrintServers(out, reader.Servers(from, now), format);
        }
        // The stream buffers its text; flushing hands all of it to stdout before the status is
        // returned.
        out.flush();
        return 0;
    } catch (const HistoryError& error) {
        return Fail(kExitFailed, error.Message());
    }
}
