// The yardstick for zerv-query's start: a bare Qt Core + Network program that starts the
// application object, makes a UDP socket (so Qt Network is really loaded and used) and prints one
// line, as `zerv-query --version` does.
#include <QCoreApplication>
#include <QTextStream>
#include <QUdpSocket>

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QUdpSocket socket;
    QTextStream(stdout) << "bare_qt " << (socket.state() == QAbstractSocket::UnconnectedState)
                        << '\n';
    return 0;
}
