// Scanner: one scan pass over the host list. It sends the query to every host and reports every
// server that answers, without ever blocking the thread it runs on.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

#include "scan/clock.h"
#include "scan/gameprotocol.h"
#include "scan/hostlist.h"
#include "scan/query.h"
#include "scan/resolver.h"
#include "scan/scanpass.h"

struct ScanTimings {
    // How long replies are awaited after the last host got its first query.
    std::chrono::milliseconds replyWindow{1000};
    // How often a host that has not answered is queried in one pass: its first query, then
    // repeats spread evenly over one reply window after it (4: at a quarter, half and three
    // quarters of the window). Repeats never lengthen the pass. 1: no repeat.
    int queriesPerHost = 4;
    // How long the socket stays open after a pass so that late replies are still shown (Timer1).
    std::chrono::milliseconds socketLinger{5000};
    // Hosts handled per turn of the event loop; replies are read between turns, so the window
    // keeps painting and no reply waits long in the socket.
    int hostsPerTurn = 64;
    // Datagrams read per turn of the event loop. The rest are read in the next turn, so timers,
    // sends and painting go on however fast datagrams arrive.
    int datagramsPerTurn = 256;
    // Datagrams go out and come in batched, many per system call, where the platform offers it
    // (Linux); false: Qt's socket, one datagram per call, as on every other platform.
    bool batchedDatagrams = true;
};

class Scanner : public QObject {
    Q_OBJECT

public:
    // The system's resolver and clock, the usual timings.
    explicit Scanner(QObject* parent = nullptr);
    Scanner(std::shared_ptr<HostResolver> resolver, std::shared_ptr<const Clock> clock,
            ScanTimings timings, QObject* parent = nullptr);
    ~Scanner() override;

    // The game protocol of the passes started from now on; Airfix Dogfighter's unless set.
    void SetProtocol(GameProtocol protocol);

    // Starts one pass over `hosts`, querying every line as it is given: the list is tidied before
    // (HostList::Tidy), by whoever starts the pass. A line naming an address that an earlier line
    // named is one more host, but the address is shown once and is once in the pass value.
    // Returns at once; the pass runs on the event loop. While a pass runs, a new request is
    // ignored: returns false.
    bool RunScan(const HostList& hosts);
    bool IsScanning() const;
    // True from a pass's start until Timer1 closes its socket after the pass.
    bool IsSocketOpen() const;
    // Closes the socket now (program end); a pass that is still running ends without a report.
    void CloseSocket();

signals:
    // A pass begins; the list of servers from the previous pass is void.
    void passStarted();
    // The pass's list has `total` hosts: the pass's host count (ScanPass::hostsQueried).
    void hostsCounted(int total);
    // One more host has been handled (queried, or skipped because it has no address).
    void hostHandled(int handled, int total, const QString& line);
    // Every host of the pass has been handled: right after the last hostHandled of a pass that
    // has hosts. The replies may still be coming.
    void allHostsHandled();
    // A host of the pass could not be queried: `line` is its line of the host list, `reason`
    // says why in plain words (its name has no address, or the query could not be sent). Once
    // per host and pass, before its hostHandled.
    void hostFailed(const QString& line, const QString& reason);
    // A queried server answered, `pingMs` after the first query of this pass was sent to it
    // (the query carries nothing a reply could echo, so with lost datagrams the ping is the time
    // since the first query, never less than the round trip). Each address once a pass.
    void serverFound(const ServerReply& reply, qint64 pingMs);
    // The pass as one value: what it queried and every server that answered in it. Once a pass,
    // right before passFinished; not for a pass that reported socketFailed (it says nothing
    // about who plays), nor for one ended by CloseSocket. Only for a pass that had something
    // connected to this signal as it started (RunScan): the others gather no replies for it.
    void passCompleted(const ScanPass& pass);
    // Every queried server answered, or the reply window after the last first query closed. The
    // socket stays open for late replies until Timer1 closes it.
    void passFinished();
    void socketClosed();
    // The pass cannot use the network: its socket could not be opened, or not one query could be
    // sent although there were addresses to send to. `message` says why; at most once a pass.
    void socketFailed(const QString& message);

private:
    class Pass;

    void Timer1Timer();
    void OnPassFinished();
    void ReleasePass();

    std::shared_ptr<HostResolver> resolver_;
    std::shared_ptr<const Clock> clock_;
    ScanTimings timings_;
    GameProtocol protocol_ = AirfixDogfighterProtocol();
    Pass* pass_ = nullptr;  // owned through QObject parenthood; released with deleteLater
    bool scanning_ = false;
    QTimer Timer1;  // closes the socket socketLinger after a pass
};
