/*
 * Turns the server a later start was given into bytes and back, and wires the running instance's
 * signals to the window, so that a handed-over address gets selected and the window comes forward.
 */
#include "servers/serverwindowinstance.h"

#include "app/singleinstance.h"
#include "core/ipv4.h"
#include "servers/serverwindow.h"

QByteArray ServerWindowRequest(std::optional<quint32> selectServer) {
    return selectServer ? IPv4Text(*selectServer).toLatin1() : QByteArray();
}

std::optional<quint32> RequestedServer(const QByteArray& request) {
    return ParseIPv4(QString::fromLatin1(request));
}

void FollowLaterStarts(SingleInstance& instance, ServerWindow& window) {
    QObject::connect(&instance, &SingleInstance::payloadReceived, &window,
                     [&window](const QByteArray& request) {
                         // A payload that does not parse as an address is dropped here; coming
                         // forward is wired separately below.
                         if (const std::optional<quint32> address = RequestedServer(request)) {
                             window.ShowServerOnRequest(*address);
                         }
                     });
    QObject::connect(&instance, &SingleInstance::showRequested, &window,
                     &ServerWindow::BringForward);
}
