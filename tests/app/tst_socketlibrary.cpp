// The message of the socket library's start-up and clean-up errors.
#include <QtTest>

#include "app/socketlibrary.h"

// Runs one data row per failing call: a system text, an error code and an API name go in, and the
// finished message must come out. The same message is then wrapped in EUSUError to check that the
// exception carries it unaltered.
class TestSocketLibrary : public QObject {
    Q_OBJECT

private slots:
    void buildsErrorMessage_data();
    void buildsErrorMessage();
};

void TestSocketLibrary::buildsErrorMessage_data() {
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("message");

    QTest::newRow("start-up")
        << "The Windows Sockets version requested is not supported" << 10092 << "WSAStartup"
        << "Windows socket error: The Windows Sockets version requested is not supported (10092), "
           "on API 'WSAStartup'";
    // The %1 belongs to the system's text and must survive as it is. Were the message filled by
    // chained arg() calls, the code would land in it.
    QTest::newRow("clean-up, text with a percent sign")
        << "Either WSAStartup was not called, or it failed %1" << 10093 << "WSACleanup"
        << "Windows socket error: Either WSAStartup was not called, or it failed %1 (10093), on "
           "API 'WSACleanup'";
}

void TestSocketLibrary::buildsErrorMessage() {
    QFETCH(QString, systemText);
    QFETCH(int, code);
    QFETCH(QString, api);
    QFETCH(QString, message);

    QCOMPARE(SocketLibraryErrorMessage(systemText, code, api), message);
    QCOMPARE(QString::fromUtf8(EUSUError(message).what()), message);
}

QTEST_GUILESS_MAIN(TestSocketLibrary)
#include "tst_socketlibrary.moc"
