// Any hand-over request and any start-up arguments: only IPv4 addresses in the program's dotted
// form come out, and the requests made from them (each within the hand-over's size) carry the
// same addresses back.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "app/startupargs.h"
#include "core/ipv4.h"

namespace {

constexpr qsizetype kMaxRequestBytes = 256;

void CheckAddresses(const QStringList& addresses) {
    for (const QString& address : addresses) {
        const std::optional<quint32> number = ParseIPv4(address);
        if (!number || IPv4Text(*number) != address) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QStringList added = AddedHosts(bytes);
    CheckAddresses(added);
    QStringList carried;
    for (const QByteArray& request : AddHostRequests(added, kMaxRequestBytes)) {
        if (request.size() > kMaxRequestBytes || request.contains('\n')) {
            std::abort();
        }
        carried += AddedHosts(request);
    }
    if (carried != added) {
        std::abort();
    }

    // The same bytes as a command line, one argument a line.
    HostsToAdd hosts = HostsToAddAtStart(QString::fromUtf8(bytes).split(u'\n'));
    CheckAddresses(hosts.addresses);
    if (hosts.addresses.removeDuplicates() != 0) {
        std::abort();
    }
    return 0;
}
