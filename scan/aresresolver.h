// Name look-ups with a bound, through c-ares on the event loop: no thread, so a dead name server
// never holds a pass for long and nothing is left to wait for when the program ends.
// Private to scan/: included by its own units, their tests and the benchmarks only.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "scan/resolver.h"

struct AresResolverSettings {
    // The name servers to ask, as c-ares reads them ("127.0.0.1:5300,192.0.2.1"); empty: those
    // of the system's configuration (/etc/resolv.conf).
    QString servers;
    // The longest one look-up takes: then it fails, however long the name servers stay silent.
    std::chrono::milliseconds deadline{3000};
};

// Looks names up with c-ares, on the event loop of the thread that calls Lookup: socket
// notifiers watch its sockets and a timer drives its time-outs. It reads the system's
// configuration as the C library does (/etc/resolv.conf, then the hosts file before the name
// servers as /etc/nsswitch.conf orders them) and asks for IPv4 addresses only.
//
// Every look-up is sent at once (no queue) and answers within the deadline. The look-ups of one
// context share one c-ares channel, which goes with the context: its queries are dropped and
// nothing is called. Destroying the resolver drops all of them at once, in the same way. One
// resolver serves one thread.
class AresResolver final : public HostResolver {
public:
    explicit AresResolver(AresResolverSettings settings = {});
    ~AresResolver() override;
    AresResolver(const AresResolver&) = delete;
    AresResolver& operator=(const AresResolver&) = delete;

    // Names under ".invalid" fail without reaching a name server. `done` is always called
    // later, on the event loop, never from inside this call.
    void Lookup(const QString& name, QObject* context, Done done) override;

private:
    class Channel;
    Channel* ChannelFor(QObject* context);

    AresResolverSettings settings_;
    std::unordered_map<QObject*, std::unique_ptr<Channel>> channels_;
};
