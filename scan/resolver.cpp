#include "scan/resolver.h"

#include <QHostInfo>
#include <QStringList>

#include "core/reservednames.h"
#ifdef QUELLIN_HAVE_CARES
#include "scan/aresresolver.h"
#endif

std::optional<QHostAddress> LiteralDestination(const QString& host) {
    if (host.compare(QStringLiteral("LOCALHOST"), Qt::CaseInsensitive) == 0) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    // Four dot-separated fields of decimal digits, each at most 255 (read in place: this runs
    // once per host of every pass).
    quint32 address = 0;
    int fields = 0;
    qsizetype digits = 0;
    quint32 value = 0;
    for (const QChar c : host) {
        if (c == u'.') {
            if (digits == 0 || ++fields == 4) {
                return std::nullopt;
            }
            address = (address << 8) | value;
            digits = 0;
            value = 0;
        } else if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c.unicode() - u'0');
            ++digits;
            if (value > 255) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (fields != 3 || digits == 0) {
        return std::nullopt;
    }
    address = (address << 8) | value;
    return QHostAddress(address);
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
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QHostAddress::IPv4Protocol) {
                done(address);
                return;
            }
        }
        done(std::nullopt);
    });
}
