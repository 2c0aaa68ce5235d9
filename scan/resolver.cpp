/*
 * Settles a host text on the spot where it can and looks up the rest. RouteOf tries literal forms
 * first, then reserved names, and leaves whatever remains to a resolver such as SystemResolver.
 * Lookup repeats the check for never-resolving names, so a caller that skips RouteOf gets the same
 * answer for them, but it has no such check for literals or localhost names.
 */
#include "scan/resolver.h"

#include <QHostInfo>
#include <QStringList>

#include "core/ipv4.h"
#include "core/reservednames.h"
#ifdef QUELLIN_HAVE_CARES
#include "scan/aresresolver.h"
#endif

std::optional<QHostAddress> LiteralDestination(const QString& host) {
    if (host.compare(QStringLiteral("LOCALHOST"), Qt::CaseInsensitive) == 0) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    const std::optional<quint32> address = ParseIPv4(host, IPv4Digits::AnyLeadingZeros);
    return address ? std::optional<QHostAddress>(QHostAddress(*address)) : std::nullopt;
}

HostRoute RouteOf(const QString& host) {
    if (const auto literal = LiteralDestination(host)) {
        return {HostRoute::Kind::Address, *literal};
    }
    if (IsLocalhostSubdomain(host)) {
        return {HostRoute::Kind::Address, QHostAddress(QHostAddress::LocalHost)};
    }
    if (IsNeverResolvedName(host)) {
        return {HostRoute::Kind::NoAddress, {}};
    }
    // The default kind is LookUp, so an unmatched name goes to a resolver.
    return {};
}

SystemResolver::SystemResolver()
#ifdef QUELLIN_HAVE_CARES
    : bounded_(std::make_unique<AresResolver>())
#endif
{
}

SystemResolver::~SystemResolver() = default;

void SystemResolver::Lookup(const QString& name, QObject* context, Done done) {
    if (IsNeverResolvedName(name)) {
        // Still answered later, on the event loop, as every look-up is.
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    if (bounded_) {
        bounded_->Lookup(name, context, std::move(done));
        return;
    }
    QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
        // A failed look-up has an empty address list and so ends in nullopt; IPv6 entries are
        // skipped.
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QHostAddress::IPv4Protocol) {
                done(address);
                return;
            }
        }
        done(std::nullopt);
    });
}
