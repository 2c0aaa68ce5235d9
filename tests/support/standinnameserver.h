// Test fixture for name look-ups: a name server on loopback that answers what it was told to and
// stays silent on everything else, as a dead name server does.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

// Listens on 127.0.0.1, on a port of its own unless one is given. A query for a name given to
// Answer gets those A records (none: "no such name"); any other query gets no reply at all. Names
// are matched without regard to letter case. Only plain queries with one question are read.
class StandInNameServer : public QObject {
public:
    explicit StandInNameServer(quint16 port = 0, QObject* parent = nullptr);

    bool IsListening() const;
    // "127.0.0.1:<port>", as AresResolverSettings::servers takes it.
    QString Address() const;

    // `addresses` empty: the name does not exist.
    void Answer(const QString& name, const QList<QHostAddress>& addresses);

    // Every query received, answered or not, in the order they came.
    const QStringList& QueriedNames() const { return queried_; }

private:
    void ReadQueries();

    QUdpSocket socket_;
    QHash<QString, QList<QHostAddress>> answers_;  // by lower-case name
    QStringList queried_;
};
