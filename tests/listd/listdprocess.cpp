/*
 * Runs the daemon as a child process and talks to it through blocking waits, so a test needs no
 * event loop of its own. Start writes the configuration, launches the program and polls its stderr
 * until the listening line gives the port; Request builds an HTTP message and passes it to Send,
 * which connects to that port. Log is the one place that drains stderr into log_, so the startup
 * scan and the tests read the same text. Start has to succeed before any request, since port_ is 0
 * until then.
 */
#include "listdprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

// dir_ is declared before dataFolder_ in the class, so the temporary folder already exists when
// the default path is built from it.
ListdProcess::ListdProcess(const QString& dataFolder)
    : dataFolder_(dataFolder.isEmpty() ? dir_.filePath(QStringLiteral("data")) : dataFolder) {
    process_.setProgram(QStringLiteral(ZERV_LISTD_PATH));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Nobody reads stdout, so it goes to the null device; stderr stays a separate pipe for Log.
    process_.setStandardOutputFile(QProcess::nullDevice());
}

ListdProcess::~ListdProcess() {
    // The child has to be gone before dir_ is destroyed, because that removes the folder holding
    // its files.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ListdProcess::Start(const QStringList& configLines, const QStringList& arguments) {
    const QString configPath = dir_.filePath(QStringLiteral("listd.ini"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        return false;
    }
    config.write("[listd]\n" + configLines.join(QLatin1Char('\n')).toUtf8() + "\n");
    config.close();
    // Port 0 lets the system pick a free port, so the real one has to be read from the log.
    process_.setArguments(QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                      QStringLiteral("--data"), dataFolder_,
                                      QStringLiteral("--config"), configPath} +
                          arguments);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        return false;
    }
    const QByteArray marker = "listening on 127.0.0.1:";
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QByteArray text = Log();
        const qsizetype at = text.indexOf(marker);
        if (at >= 0) {
            const qsizetype end = text.indexOf(',', at);
            port_ = static_cast<quint16>(
                text.mid(at + marker.size(), end - at - marker.size()).toUInt());
            return port_ != 0;
        }
        // A child that has already exited ends the wait early instead of using up the 20 seconds.
        if (process_.state() == QProcess::NotRunning) {
            return false;
        }
        process_.waitForReadyRead(100);
    }
    return false;
}

void ListdProcess::Stop() {
    process_.terminate();
    process_.waitForFinished(10000);
    Log();
}

void ListdProcess::KillHard() {
    process_.kill();
    process_.waitForFinished(10000);
    Log();
}

QByteArray ListdProcess::Log() {
    log_ += process_.readAllStandardError();
    return log_;
}

HttpAnswerForTest ListdProcess::Request(const QByteArray& method, const QByteArray& path,
                                        const QByteArray& body, const QHostAddress& source,
                                        const QByteArray& contentType) {
    QByteArray request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (method == "POST") {
        request += "Content-Type: " + contentType +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    request += "Connection: close\r\n\r\n" + body;
    return Send(request, source);
}

HttpAnswerForTest ListdProcess::Send(const QByteArray& request, const QHostAddress& source) {
    HttpAnswerForTest answer;
    QTcpSocket socket;
    // Binding before connecting fixes the source address the daemon sees; port 0 leaves the local
    // port to the system.
    if (!socket.bind(source, 0)) {
        return answer;
    }
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (!socket.waitForConnected(5000)) {
        return answer;
    }
    socket.write(request);
    QByteArray received;
    QDeadlineTimer deadline(10000);
    // The end of the answer is the peer closing the connection, not Content-Length, so a request
    // that keeps the connection open waits out the 10 seconds.
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    received += socket.readAll();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return answer;
    }
    // Splitting at LF leaves a CR on the lines, which trimmed() removes from the header values.
    // value() gives an empty array for a missing part, so a malformed status line ends as status
    // 0.
    const QList<QByteArray> lines = received.first(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).split(' ');
    answer.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            answer.headers.insert(lines[i].first(colon).trimmed().toLower(),
                                  lines[i].sliced(colon + 1).trimmed());
        }
    }
    answer.body = received.sliced(headEnd + 4);
    return answer;
}
