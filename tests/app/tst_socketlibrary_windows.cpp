// The socket library on Windows: Windows Sockets starts and cleans up, and a failing clean-up is
// reported with the system's own text, its code and the API that failed.
#include <QtTest>

#include <winsock2.h>

#include "app/socketlibrary.h"

class TestSocketLibraryWindows : public QObject {
    Q_OBJECT

private slots:
    void startsAndCleansUpOnce() {
        UdpSockUtil sockets;
        QVERIFY_THROWS_NO_EXCEPTION(sockets.Cleanup());
        // Cleanup runs once; the destructor has nothing left to do.
        QVERIFY_THROWS_NO_EXCEPTION(sockets.Cleanup());
    }

    void failedCleanupNamesTheSystemTextCodeAndApi() {
        UdpSockUtil sockets;
        // Take away every start of this process, ours included, so that the clean-up fails as it
        // would after a broken start-up.
        int starts = 0;
        while (starts < 100 && WSACleanup() == 0) {
            ++starts;
        }
        QVERIFY(starts >= 1);
        QString message;
        try {
            sockets.Cleanup();
        } catch (const EUSUError& error) {
            message = QString::fromUtf8(error.what());
        }
        // Give back the starts that were not ours.
        for (int i = 1; i < starts; ++i) {
            WSADATA data;
            QCOMPARE(WSAStartup(MAKEWORD(1, 1), &data), 0);
        }
        const QString systemText = qt_error_string(WSANOTINITIALISED);
        QVERIFY(!systemText.isEmpty());
        QCOMPARE(message, QStringLiteral("Windows socket error: %1 (10093), on API 'WSACleanup'")
                              .arg(systemText));
    }

    // WSAStartup cannot be made to fail here; its message is built the same way, with the text
    // Windows has for the code.
    void startUpMessageCarriesTheSystemText() {
        const QString systemText = qt_error_string(WSAVERNOTSUPPORTED);
        QVERIFY(!systemText.isEmpty());
        QCOMPARE(
            SocketLibraryErrorMessage(systemText, WSAVERNOTSUPPORTED, QStringLiteral("WSAStartup")),
            QStringLiteral("Windows socket error: %1 (10092), on API 'WSAStartup'")
                .arg(systemText));
    }
};

QTEST_GUILESS_MAIN(TestSocketLibraryWindows)
#include "tst_socketlibrary_windows.moc"
