// zerv-fetch: fetches the community's online host list over HTTP for zerv-query, which starts it
// only for --online-list. Keeping HTTP (libcurl and its TLS, LDAP and Kerberos libraries) in a
// program of its own spares every other zerv-query run the cost of loading them.
//
// Prints the list's lines on stdout, each ended by LF, as Latin-1 bytes (the bytes of the list as
// they came). On failure prints the message on stderr and ends with status 2.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "core/configpaths.h"
#include "sources/hostsources.h"
#include "sources/webclient.h"
#include "tools/commandline.h"

namespace {

constexpr int kFailure = 2;

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv-fetch", text);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerv-fetch"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        Tr("Fetches the community's online host list from the update host (\"updatehost\" in\n"
           "Quellin's settings file) and prints its lines. Started by zerv-query\n"
           "--online-list."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  Tr("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     Tr("Show the version and exit."));
    const QCommandLineOption updateHost(
        QStringLiteral("update-host"),
        Tr("Fetch the online list from HOST[:PORT] instead of the settings' one."),
        QStringLiteral("HOST[:PORT]"));
    parser.addOptions({help, version, updateHost});
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        QTextStream(stderr) << (parser.errorText().isEmpty() ? Tr("no arguments are taken")
                                                             : parser.errorText())
                            << Qt::endl;
        return kFailure;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << HelpText(parser, QStringLiteral("zerv-fetch"),
                                        Tr("Exit status:\n"
                                           "  0  the list was fetched\n"
                                           "  2  bad usage, or the list could not be fetched\n"));
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << VersionText(QStringLiteral("zerv-fetch"));
        return 0;
    }

    WebClient web(SettingsFilePath());
    HostSources sources(web);
    QObject::connect(&sources, &HostSources::hostsFound, &app, [](const QStringList& lines) {
        QByteArray bytes;
        for (const QString& line : lines) {
            bytes += line.toLatin1();
            bytes += '\n';
        }
        const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                         stdout) == static_cast<size_t>(bytes.size()) &&
                             std::fflush(stdout) == 0;
        QCoreApplication::exit(written ? 0 : kFailure);
    });
    QObject::connect(&sources, &HostSources::failed, &app, [](const QString& message) {
        QTextStream(stderr) << message << Qt::endl;
        QCoreApplication::exit(kFailure);
    });
    if (parser.isSet(updateHost)) {
        web.SetUpdateHost(parser.value(updateHost));
    }
    sources.FetchOnlineList();
    return QCoreApplication::exec();
}
