// Turning a host line into the IPv4 address a query goes to.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The address a host text stands for without asking a resolver: "LOCALHOST" in any letter case
// is 127.0.0.1; four dot-separated decimal fields of 0 to 255 with nothing after them are used
// as they stand (leading zeros are decimal: 010.0.0.1 is 10.0.0.1). Anything else: nullopt.
std::optional<QHostAddress> LiteralDestination(const QString& host);

// Where the query for a host text goes. The answer is given here, without asking any resolver,
// for the literal destinations, for every name under "localhost" (the machine itself,
// 127.0.0.1) and for the names that never resolve (under ".invalid": no address). Only the other
// names are looked up.
struct HostRoute {
    enum class Kind { Address, NoAddress, LookUp };
    Kind kind = Kind::LookUp;
    QHostAddress address;  // for Kind::Address
};
HostRoute RouteOf(const QString& host);

// Looks host names up. Implementations answer asynchronously on the caller's thread.
class HostResolver {
public:
    using Done = std::function<void(std::optional<QHostAddress>)>;
    virtual ~HostResolver() = default;

    // Looks `name` up and calls `done` with its first IPv4 address, or nullopt when it has none
    // or the look-up failed. `done` is not called once `context` is destroyed.
    virtual void Lookup(const QString& name, QObject* context, Done done) = 0;
};

// The system's resolver, with its configuration: look-ups run concurrently, each afresh,
// nothing cached. A name that never resolves (under ".invalid") fails without reaching it.
//
// Where the build has c-ares, look-ups go through an AresResolver: each ends within a few
// seconds however dead the name servers are, and none is left running when the program ends.
// Elsewhere (the Windows build) through QHostInfo, whose look-ups run in Qt's threads with the
// system's own time-outs.
class SystemResolver final : public HostResolver {
public:
    SystemResolver();
    ~SystemResolver() override;
    SystemResolver(const SystemResolver&) = delete;
    SystemResolver& operator=(const SystemResolver&) = delete;

    void Lookup(const QString& name, QObject* context, Done done) override;

private:
    std::unique_ptr<HostResolver> bounded_;  // null: QHostInfo
};
