// LanSearch: the game's servers on the local networks, found without a host list. The query goes
// to the broadcast address of every local IPv4 network that has one (virtual LAN adapters as any
// other; loopback has none), at the start and again at a quarter and half of the wait, as a
// datagram may be lost; the servers that answer from inside one of those networks are handed
// over, each address once, when the wait is over. It never blocks: sends, replies and the wait
// run on the event loop.
//
// Only queried hosts are believed, in the broadcast's form: a datagram counts only when its
// source lies inside a network the query was broadcast on and it is a reply of the game (not
// empty, at most kMaxReplySize bytes). Anything else is dropped unread.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "scan/query.h"
#include "scan/scanpass.h"

class QUdpSocket;

// One local IPv4 network that can be searched by broadcast.
struct LanNetwork {
    quint32 address = 0;    // this machine's address on it (host byte order)
    quint32 netmask = 0;    // its mask, such as 0xFFFFFF00 for a /24
    quint32 broadcast = 0;  // where the query goes
};

// The networks of every interface that is up and can broadcast (not loopback): each IPv4 address
// of it with its network's broadcast address (the one the interface names, else the network's
// highest address; /31 and /32 networks have none); each broadcast address once.
std::vector<LanNetwork> BroadcastNetworks();

// True when `source` lies inside one of `networks`: the same network part under that network's
// mask. The replies of a search are believed from such sources only.
bool IsInsideNetworks(quint32 source, std::span<const LanNetwork> networks);

class LanSearch : public QObject {
    Q_OBJECT

public:
    // The most servers one search keeps; later ones are dropped unread.
    static constexpr int kMaxServers = 1024;
    // Datagrams read per turn of the event loop; the rest in the next turn.
    static constexpr int kDatagramsPerTurn = 256;
    // How long replies are collected unless set otherwise.
    static constexpr std::chrono::milliseconds kDefaultWait{1500};

    explicit LanSearch(QObject* parent = nullptr);
    ~LanSearch() override;

    // How long a search collects replies after its query went out.
    void SetWait(std::chrono::milliseconds wait);
    // The networks searched; those of BroadcastNetworks() at each start unless set.
    void SetNetworks(std::vector<LanNetwork> networks);

    // Starts a search: returns at once, and the search runs on the event loop. False (nothing
    // starts) while a search runs.
    bool Start();
    bool IsRunning() const { return running_; }

signals:
    // A server answered, `pingMs` after the first query went out; each address once a search.
    void serverFound(const ServerReply& reply, qint64 pingMs);
    // The search is over: every server found, in the order the replies came. Not after failed.
    void finished(const std::vector<PassReply>& servers);
    // The search could not run: no network to broadcast on, its socket could not be opened, or
    // the query could not be sent on any network. `message` says why. Ends the search.
    void failed(const QString& message);

private:
    // Sends the query to every searched network; false when it went out on none.
    bool SendQuery();
    void ReadReplies();
    void Take(quint32 source, quint16 port, QByteArrayView datagram);
    void Finish();
    void Fail(const QString& message);

    std::chrono::milliseconds wait_ = kDefaultWait;
    bool networksSet_ = false;
    std::vector<LanNetwork> networks_;
    std::vector<LanNetwork> searched_;  // the networks the running search's query went to
    std::unique_ptr<QUdpSocket> socket_;
    QTimer end_;
    QTimer repeat_;  // the query again, twice, within the first half of the wait
    int queriesSent_ = 0;
    QTimer moreReplies_;  // reads on in the next turn when a turn's share was read
    std::vector<char> buffer_;
    std::vector<PassReply> found_;
    QElapsedTimer sinceFirstQuery_;
    bool running_ = false;
};
