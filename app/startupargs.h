// The start-up arguments of the main program: whether the window shows when it starts, and the
// hosts a start hands to the host list ("--add-host ADDRESS"), also through a running Quellin.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// True unless the first argument after the program's name is exactly "hide" (letter case
// counts: "Hide" shows the window), the argument that the autostart entry passes. `arguments` is
// the whole command line as QCoreApplication::arguments() gives it, the program first. When the
// system has no tray (`trayAvailable` false) the window shows anyway, as a hidden window could not
// be brought back.
bool ShowMainFormAtStart(const QStringList& arguments, bool trayAvailable);

// The hosts a start asks the host list to take: the value of each "--add-host ADDRESS" (or
// "--add-host=ADDRESS"), the option repeatable.
struct HostsToAdd {
    // The values that are IPv4 addresses, in dotted decimal as the program writes them (at most
    // three digits a part), in order, each once.
    QStringList addresses;
    // The values that are not, as given (an option without a value as an empty text).
    QStringList rejected;
};
HostsToAdd HostsToAddAtStart(const QStringList& arguments);

// The requests that hand `addresses` to the running Quellin, "add-host A B ...", each at most
// `maxBytes` long (one hand-over carries SingleInstance::kMaxPayloadBytes; at least room for one
// address); none for no addresses.
QList<QByteArray> AddHostRequests(const QStringList& addresses, qsizetype maxBytes);
// The IPv4 addresses a handed-over request names, in dotted decimal, in order; none when the
// request is no "add-host" request. A word that is no IPv4 address is left out.
QStringList AddedHosts(const QByteArray& request);
