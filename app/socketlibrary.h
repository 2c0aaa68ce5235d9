// Start and clean-up of the system's socket library. On Windows the program starts Windows
// Sockets 1.1 itself before any window exists and cleans it up last; elsewhere there is nothing to
// start and both steps do nothing.
#pragma once

#include <QString>

#include "core/error.h"

// The socket library could not be started or cleaned up.
class EUSUError : public QuellinError {
public:
    using QuellinError::QuellinError;
};

// "Windows socket error: <system text> (<code>), on API '<api>'"
QString SocketLibraryErrorMessage(const QString& systemText, int code, const QString& api);

// Holds the socket library started for as long as it lives. Create it first thing in main(),
// before the application object; call Cleanup() after the event loop has ended to learn whether
// the clean-up failed.
class UdpSockUtil {
public:
    // Starts Windows Sockets 1.1 (WSAStartup). Throws EUSUError naming "WSAStartup" on failure;
    // the program must not go on then.
    UdpSockUtil();
    // Cleans up when Cleanup() has not run yet; a failure here is not reported, as a destructor
    // cannot throw.
    ~UdpSockUtil();
    UdpSockUtil(const UdpSockUtil&) = delete;
    UdpSockUtil& operator=(const UdpSockUtil&) = delete;

    // Cleans up the socket library (WSACleanup). Throws EUSUError naming "WSACleanup" on failure.
    // Runs once; later calls do nothing.
    void Cleanup();

private:
    [[maybe_unused]] bool started_ = false;  // only Windows has something to clean up
};
