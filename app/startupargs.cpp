/*
 * Decides from the command line whether the window shows, and moves host addresses from one
 * process to another as space-separated text. HostsToAddAtStart reads them from the options,
 * AddHostRequests packs them into byte strings of limited size, and AddedHosts unpacks such a
 * string on the receiving side. These three share DottedAddress, so an address is parsed afresh at
 * each stage and has one spelling throughout.
 */
#include "app/startupargs.h"

#include <QString>
#include <optional>

#include "core/ipv4.h"

namespace {

const QString kAddHostOption = QStringLiteral("--add-host");
const QByteArray kAddHostWord = QByteArrayLiteral("add-host");

// `text` as the program writes an IPv4 address, when it is one.
std::optional<QString> DottedAddress(const QString& text) {
    if (const std::optional<quint32> address = ParseIPv4(text.trimmed())) {
        return IPv4Text(*address);
    }
    return std::nullopt;
}

}  // namespace

bool ShowMainFormAtStart(const QStringList& arguments, bool trayAvailable) {
    const bool hide = arguments.size() > 1 && arguments.at(1) == QStringLiteral("hide");
    return !hide || !trayAvailable;
}

HostsToAdd HostsToAddAtStart(const QStringList& arguments) {
    HostsToAdd hosts;
    const QString withValue = kAddHostOption + u'=';
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (argument == kAddHostOption) {
            if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            }
        } else if (argument.startsWith(withValue)) {
            value = argument.mid(withValue.size());
        } else {
            continue;
        }
        if (const std::optional<QString> address = DottedAddress(value)) {
            if (!hosts.addresses.contains(*address)) {
                hosts.addresses << *address;
            }
        } else {
            hosts.rejected << value;
        }
    }
    return hosts;
}

QList<QByteArray> AddHostRequests(const QStringList& addresses, qsizetype maxBytes) {
    QList<QByteArray> requests;
    QByteArray request;
    for (const QString& text : addresses) {
        const std::optional<QString> address = DottedAddress(text);
        if (!address) {
            continue;
        }
        const QByteArray word = address->toLatin1();
        if (!request.isEmpty() && request.size() + 1 + word.size() > maxBytes) {
            requests << request;
            request.clear();
        }
        if (request.isEmpty()) {
            request = kAddHostWord;
        }
        request += ' ' + word;
    }
    if (!request.isEmpty()) {
        requests << request;
    }
    return requests;
}

QStringList AddedHosts(const QByteArray& request) {
    const QList<QByteArray> words = request.split(' ');
    if (words.size() < 2 || words.constFirst() != kAddHostWord) {
        return {};
    }
    QStringList addresses;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (const std::optional<QString> address =
                DottedAddress(QString::fromLatin1(words.at(i)))) {
            addresses << *address;
        }
    }
    return addresses;
}
