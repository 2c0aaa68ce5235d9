// Which addresses the list server never queries nor lists: private, loopback and reserved
// ranges (loopback allowed for tests on one machine), and the operator's blocklist of
// addresses and CIDR ranges.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

// A range a.b.c.d/n (a single address is /32), as numbers in host byte order.
struct AddressRange {
    quint32 Network = 0;
    quint32 Mask = 0;

    bool Contains(quint32 address) const { return (address & Mask) == Network; }
};

// "a.b.c.d" or "a.b.c.d/n" (n 0-32, the address bits beyond n zero); nothing otherwise.
std::optional<AddressRange> ParseAddressRange(const QString& text);

class AddressPolicy {
public:
    // `blocklist` as the configuration holds it; every entry that is not a range is appended to
    // `problems` ("blocklist: not an address or range: ...") and left out.
    AddressPolicy(const QStringList& blocklist, bool allowLoopback, QStringList& problems);

    // Why `address` is refused ("private address", "loopback address", "reserved address",
    // "blocked address"), or an empty text when it may be queried. 127.0.0.0/8 is refused unless
    // loopback is allowed; every other special-purpose range (RFC 6890: this network, private,
    // shared, link-local, documentation, benchmarking, multicast, reserved, broadcast) always.
    QString RefusalOf(quint32 address) const;

private:
    std::vector<AddressRange> blocked_;
    bool allowLoopback_ = false;
};
