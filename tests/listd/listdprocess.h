// The real zerv-listd as a child process for the tests: started on 127.0.0.1 with a port of the
// system's choice and a configuration file of the test's, spoken to over HTTP from any 127.x
// source address, its stderr kept.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct HttpAnswerForTest {
    int status = 0;                        // 0: no answer
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

class ListdProcess {
public:
    // A data folder of its own in a temporary folder; `dataFolder` to share one between runs.
    explicit ListdProcess(const QString& dataFolder = {});
    ~ListdProcess();

    // Starts the daemon with `configLines` as its [listd] section (one key = value a line) and
    // `arguments` after --listen, --data and --config; true once it said where it listens.
    bool Start(const QStringList& configLines, const QStringList& arguments = {});
    // SIGTERM, then waits for the exit.
    void Stop();
    // SIGKILL, then waits for the exit.
    void KillHard();

    QString DataFolder() const { return dataFolder_; }
    QString StaticFolder() const { return dir_.filePath(QStringLiteral("static")); }
    quint16 Port() const { return port_; }
    // Everything it wrote on stderr so far.
    QByteArray Log();

    // One request, `Connection: close`, from `source`; waits for the whole answer.
    HttpAnswerForTest Request(const QByteArray& method, const QByteArray& path,
                              const QByteArray& body = {},
                              const QHostAddress& source = QHostAddress::LocalHost,
                              const QByteArray& contentType = "application/x-www-form-urlencoded");
    HttpAnswerForTest Get(const QByteArray& path) { return Request("GET", path); }
    // `request` sent as it stands (head and body, the test's own framing) from `source`.
    HttpAnswerForTest Send(const QByteArray& request,
                           const QHostAddress& source = QHostAddress::LocalHost);
    HttpAnswerForTest Announce(const QByteArray& host,
                               const QHostAddress& source = QHostAddress::LocalHost) {
        return Request("POST", "/announce", "host=" + host, source);
    }

private:
    QTemporaryDir dir_;
    QString dataFolder_;
    QProcess process_;
    QByteArray log_;
    quint16 port_ = 0;
};
