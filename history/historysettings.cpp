#include "history/historysettings.h"

#include <algorithm>

#include "core/inifile.h"
#include "core/settings.h"

namespace {

constexpr QByteArrayView kSection = "settings";

}  // namespace

HistorySettings ReadHistorySettings(const QString& path) {
    HistorySettings settings;
    const IniText ini(ReadSettingsText(path));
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
