#include "app/socketlibrary.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#endif

QString SocketLibraryErrorMessage(const QString& systemText, int code, const QString& api) {
    return QCoreApplication::translate("SocketLibrary",
                                       "Windows socket error: %1 (%2), on API '%3'")
        .arg(systemText, QString::number(code), api);
}

#ifdef Q_OS_WIN

namespace {

EUSUError SocketLibraryError(int code, const QString& api) {
    // qt_error_string gives the system's text for the code (FormatMessage on Windows).
    return EUSUError(SocketLibraryErrorMessage(qt_error_string(code), code, api));
}

}  // namespace

UdpSockUtil::UdpSockUtil() {
    WSADATA data;
    const int code = WSAStartup(MAKEWORD(1, 1), &data);
    if (code != 0) {
        throw SocketLibraryError(code, QStringLiteral("WSAStartup"));
    }
    started_ = true;
}

void UdpSockUtil::Cleanup() {
    if (!started_) {
        return;
    }
    started_ = false;
    if (WSACleanup() == SOCKET_ERROR) {
        const int code = WSAGetLastError();
        throw SocketLibraryError(code, QStringLiteral("WSACleanup"));
    }
}

#else

// Other systems have no socket library to start.
UdpSockUtil::UdpSockUtil() = default;

void UdpSockUtil::Cleanup() {}

#endif

UdpSockUtil::~UdpSockUtil() {
    try {
        Cleanup();
    } catch (const EUSUError&) {
        // The program is ending and nothing could be done about it.
    }
}
