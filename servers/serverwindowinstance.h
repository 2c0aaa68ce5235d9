// One server window per user. A start of zerv-servers claims the instance "zerv-servers" (its own
// lock file and socket in the configuration folder, by the main program's rules: a peer of
// another user is never talked to, a lock nobody answers for is taken over, every start ends with
// a window). A later start hands its request over and ends: the running window comes forward and
// selects the server the later start was given.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class ServerWindow;
class SingleInstance;

// The server window's instance name: "zerv-servers.lock" beside the main program's "zerv.lock".
inline const QString kServerWindowInstanceName = QStringLiteral("zerv-servers");

// What a later start hands over: the dotted address of the server to select, or nothing.
QByteArray ServerWindowRequest(std::optional<quint32> selectServer);

// The server a handed-over request names, when it names one well-formed address.
std::optional<quint32> RequestedServer(const QByteArray& request);

// Lets `window` follow later starts through the running `instance`: each brings it forward and
// selects the server it names. Both must outlive the connection (the window is the receiver).
void FollowLaterStarts(SingleInstance& instance, ServerWindow& window);
