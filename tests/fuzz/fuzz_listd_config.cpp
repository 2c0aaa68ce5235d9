// Any configuration file of the list server reads to settings within every key's bounds, with
// each problem one line that names a key or an unknown one.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "listd/listdconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList problems;
    const ListdConfig config = ReadListdConfig(bytes, problems);
    for (const QString& problem : problems) {
        if (problem.isEmpty() || problem.contains(QLatin1Char('\n'))) {
            std::abort();
        }
    }
    const auto within = [](int value, const char* name) {
        const ListdKey* key = FindListdKey(name);
        return key != nullptr && value >= key->Min && value <= key->Max;
    };
    if (!within(config.ExpiryDays, kKeyExpiryDays) ||
        !within(config.RecheckPaceMs, kKeyRecheckPaceMs) ||
        !within(config.MaxBodyBytes, kKeyMaxBodyBytes) ||
        !within(config.ConnectionMemoryBytes, kKeyConnectionMemoryBytes) ||
        !within(config.HistoryWeeks, kKeyHistoryWeeks) ||
        (config.NewestVersion && *config.NewestVersion < 0)) {
        std::abort();
    }
    if (!config.ListenAddress.isNull() &&
        config.ListenAddress.protocol() != QAbstractSocket::IPv4Protocol) {
        std::abort();
    }
    return 0;
}
