// zerv-listd: the community list server. Game servers (or their players) announce a host over
// HTTP; the daemon queries it over UDP and lists it only once it answered from exactly that
// address and port. Quellin's "Get IPs from Online-List" reads /list.txt, its version check
// /update.php; /servers.json shows every listed server with its latest reply.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "core/textfile.h"
#include "listd/listdconfig.h"
#include "listd/listddaemon.h"
#include "sources/programversion.h"
#include "tools/commandline.h"

namespace {

// Looks the text up under the "zerv-listd" translation context, since these free functions have no
// class context of their own; with no matching translation the source text comes back unchanged.
QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-listd", text);
}

// Prints one line to stderr and hands back the bad-usage status, so that main can write return
// Fail(...) in one step. Qt::endl also flushes the line.
int Fail(const QString& message) {
    QTextStream(stderr) << "zerv-listd: " << message << Qt::endl;
    return 2;
}

// The configuration file's keys with their defaults and meanings, then the exit status.
QString EpilogueHelp() {
    QString text =
        Tr("It serves until it is stopped (SIGTERM, SIGINT or Ctrl+C).\n\n"
           "HTTP:\n"
           "  GET /list.txt       listed hosts, one a line (CR LF), most recently seen first\n"
           "  GET /update.php     the newest version number\n"
           "  GET /servers.json   every listed server with its latest reply and players by hour\n"
           "                      of the week\n"
           "  POST /announce      form body host=ADDRESS[:PORT] or host=NAME: 202 when queued\n"
           "                      for its check, else 400, 413 or 429 with a one-line reason\n\n"
           "Configuration file (INI, section [listd]; the options above win over it):\n");
    // The key table drives this part of the help, so a key added to kListdKeys appears here
    // without further work. An empty default is shown as (none), otherwise the line would end
    // after the equals sign.
    for (const ListdKey& key : kListdKeys) {
        const QString name = QString::fromLatin1(key.Name);
        const QString fallback = QString::fromLatin1(key.Default);
        // The three values go in through one arg call, which replaces all the markers in one pass:
        // a percent sign followed by a digit inside a default or meaning is left as it is. Chained
        // arg calls could replace it.
        text += QStringLiteral("  %1 = %2\n      %3\n")
                    .arg(name, fallback.isEmpty() ? QStringLiteral("(none)") : fallback,
                         QString::fromLatin1(key.Meaning));
    }
    text +=
        Tr("\nFiles:\n"
           "  FOLDER/listd.sqlite   the known hosts and their replies (SQLite, WAL)\n\n"
           "Exit status:\n"
           "  0  stopped by a signal, or --help or --version\n"
           "  1  the database or the listen address could not be used\n"
           "  2  bad usage or a bad configuration file\n");
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must exist before QCoreApplication::arguments() is read below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerv-listd"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("Community list server for Quellin: lists the Airfix Dogfighter servers announced to "
           "it once they answered its query, for the online list and the version check."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  Tr("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     Tr("Show the version and exit."));
    const QCommandLineOption listen(QString::fromLatin1(kKeyListen),
                                    Tr("IPv4 address and port the HTTP server listens on."),
                                    QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption data(QString::fromLatin1(kKeyData),
                                  Tr("Folder of the host database (created when missing)."),
                                  QStringLiteral("FOLDER"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    Tr("Configuration file (INI, section [listd])."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption newest(QString::fromLatin1(kKeyNewestVersion),
                                    Tr("Number /update.php answers (1.0.3 is 103); default: "
                                       "this program's own."),
                                    QStringLiteral("N"));
    const QCommandLineOption allowLoopback(
        QString::fromLatin1(kKeyAllowLoopback),
        Tr("Accept hosts in 127.0.0.0/8, for tests on one machine (other private and reserved "
           "ranges stay refused)."));
    // Its texts skip Tr because the option is kept out of the help.
    QCommandLineOption seed(QStringLiteral("seed-for-bench"),
                            QStringLiteral("Fill an empty database with N stand-in hosts."),
                            QStringLiteral("N"));
    seed.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, listen, data, config, newest, allowLoopback, seed});
    // parse, not process: process would print its own messages and exit by itself, while here
    // errors must end with status 2 and the help needs its epilogue.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(parser.errorText());
    }
    // Help and version are answered before the configuration file is read, so they work even when
    // that file is broken. An unknown option still fails first.
    if (parser.isSet(help)) {
        QTextStream(stdout) << HelpText(parser, QStringLiteral("zerv-listd"), EpilogueHelp());
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << VersionText(QStringLiteral("zerv-listd"));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(Tr("unexpected argument; see --help"));
    }

    // Problems from the file, the options and the final checks gather here, so one run reports
    // them together. A QuellinError while reading the file ends the run at once instead.
    QStringList problems;
    ListdConfig settings;
    if (parser.isSet(config)) {
        try {
            settings = ReadListdConfig(ReadFileWithin(parser.value(config), kMaxListdConfigBytes),
                                       problems);
        } catch (const QuellinError& error) {
            return Fail(error.Message());
        }
    }
    // Runs after the file is read, because that step replaces the whole settings object; this
    // order lets an option win over the file. These options are named by the same constants as the
    // configuration keys, so the first name doubles as the key for SetListdValue.
    for (const QCommandLineOption* option : {&listen, &data, &newest}) {
        if (parser.isSet(*option)) {
            const QString problem = SetListdValue(settings, option->names().constFirst().toLatin1(),
                                                  parser.value(*option).toUtf8());
            if (!problem.isEmpty()) {
                problems.append(QStringLiteral("--") + problem);
            }
        }
    }
    // The flag can only switch this on; leaving it out keeps what the file or the default says.
    if (parser.isSet(allowLoopback)) {
        settings.AllowLoopback = true;
    }
    // Checked once both sources are merged, so a setting given in either place counts.
    problems += MissingListdSettings(settings);
    // Starts true so that a run without the option passes the check with a count of 0. With it,
    // "abc" makes toInt clear the flag, -5 and 1000001 parse but fall outside the range, and
    // 1000000 is still accepted.
    bool seedOk = true;
    const int seedCount = parser.isSet(seed) ? parser.value(seed).toInt(&seedOk) : 0;
    if (!seedOk || seedCount < 0 || seedCount > 1000000) {
        problems.append(QStringLiteral("--seed-for-bench: not a number from 0 to 1000000"));
    }
    // The daemon starts only with an empty problem list; otherwise each problem gets its own
    // stderr line and the status is 2.
    if (!problems.isEmpty()) {
        for (const QString& problem : problems) {
            QTextStream(stderr) << "zerv-listd: " << problem << Qt::endl;
        }
        return 2;
    }
    // The daemon's result becomes the exit status, so it has to keep to the 0 and 1 promised in
    // EpilogueHelp.
    return RunListdDaemon(settings, seedCount);
}
