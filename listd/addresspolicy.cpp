/*
 * Turns address text into pairs of network and mask and tests addresses against them. The
 * constructor parses the blocklist once, reporting a bad entry instead of failing, and RefusalOf
 * then tries loopback or the fixed table first and the operator's ranges after, the first match
 * giving the reason. A network must have no bits outside its mask, or no masked address could
 * equal it.
 */
#include "listd/addresspolicy.h"

#include "core/ipv4.h"

namespace {

// Zero bits need their own case, as shifting a 32-bit value by 32 is undefined. MaskOf(24) is
// 0xFFFFFF00.
constexpr quint32 MaskOf(int bits) {
    return bits == 0 ? 0U : ~0U << (32 - bits);
}

// The parts are unsigned so that a first part of 128 or more can be shifted by 24 without
// overflowing an int.
constexpr quint32 Address(quint32 a, quint32 b, quint32 c, quint32 d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

struct SpecialRange {
    quint32 network;
    int bits;
    const char* reason;
};

constexpr SpecialRange kSpecialRanges[] = {
    {Address(0, 0, 0, 0), 8, "reserved address"},        // this network
    {Address(10, 0, 0, 0), 8, "private address"},        //
    {Address(100, 64, 0, 0), 10, "private address"},     // shared (carrier-grade NAT)
    {Address(169, 254, 0, 0), 16, "private address"},    // link-local
    {Address(172, 16, 0, 0), 12, "private address"},     //
    {Address(192, 0, 0, 0), 24, "reserved address"},     // protocol assignments
    {Address(192, 0, 2, 0), 24, "reserved address"},     // documentation
    {Address(192, 88, 99, 0), 24, "reserved address"},   // former 6to4 relays
    {Address(192, 168, 0, 0), 16, "private address"},    //
    {Address(198, 18, 0, 0), 15, "reserved address"},    // benchmarking
    {Address(198, 51, 100, 0), 24, "reserved address"},  // documentation
    {Address(203, 0, 113, 0), 24, "reserved address"},   // documentation
    {Address(224, 0, 0, 0), 4, "reserved address"},      // multicast
    {Address(240, 0, 0, 0), 4, "reserved address"},      // reserved and broadcast
};

}  // namespace

std::optional<AddressRange> ParseAddressRange(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const std::optional<quint32> address = ParseIPv4(slash < 0 ? text : text.first(slash));
    if (!address) {
        return std::nullopt;
    }
    int bits = 32;
    if (slash >= 0) {
        const QString suffix = text.sliced(slash + 1);
        bool ok = false;
        bits = suffix.toInt(&ok);
        // toInt fails on an empty suffix, so front() is not reached then. It accepts a sign, which
        // the digit test turns away ("+8"), and the length test turns away "008".
        if (!ok || suffix.size() > 2 || !suffix.front().isDigit() || bits < 0 || bits > 32) {
            return std::nullopt;
        }
    }
    const quint32 mask = MaskOf(bits);
    if ((*address & ~mask) != 0) {
        return std::nullopt;
    }
    return AddressRange{*address, mask};
}

AddressPolicy::AddressPolicy(const QStringList& blocklist, bool allowLoopback,
                             QStringList& problems)
    : allowLoopback_(allowLoopback) {
    for (const QString& entry : blocklist) {
        if (const std::optional<AddressRange> range = ParseAddressRange(entry)) {
            blocked_.push_back(*range);
        } else {
            problems.append(
                QStringLiteral("blocklist: not an address or range: %1").arg(entry.left(40)));
        }
    }
}

QString AddressPolicy::RefusalOf(quint32 address) const {
    if ((address & MaskOf(8)) == Address(127, 0, 0, 0)) {
        if (!allowLoopback_) {
            return QStringLiteral("loopback address");
        }
    } else {
        for (const SpecialRange& range : kSpecialRanges) {
            if ((address & MaskOf(range.bits)) == range.network) {
                return QString::fromLatin1(range.reason);
            }
        }
    }
    for (const AddressRange& range : blocked_) {
        if (range.Contains(address)) {
            return QStringLiteral("blocked address");
        }
    }
    return {};
}
