#include "history/historysettings.h"

#include <QFile>
#include <algorithm>

#include "core/inifile.h"
#include "core/settings.h"

namespace {

constexpr QByteArrayView kSection = "settings";
// A settings file is a few hundred bytes; anything far larger is not read.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

std::optional<QByteArray> ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxSettingsBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxSettingsBytes) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

HistorySettings ReadHistorySettings(const QString& path) {
    HistorySettings settings;
    const std::optional<QByteArray> bytes = ReadSmallFile(path);
    if (!bytes) {
        return settings;
    }
    const IniText ini(*bytes);
    if (const auto value = ini.Value(kSection, "history")) {
        settings.enabled = ParseSettingFlag(*value).value_or(settings.enabled);
    }
    if (const auto value = ini.Value(kSection, "historydays")) {
        bool ok = false;
        const qlonglong days = value->trimmed().toLongLong(&ok, 10);
        if (ok && days > 0) {
            settings.retentionDays = static_cast<int>(std::min<qlonglong>(days, kMaxHistoryDays));
        }
    }
    return settings;
}
