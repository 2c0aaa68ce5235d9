#include "history/historysettings.h"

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
        const std::optional<int> days = ParseSettingCount(*value, kMaxHistoryDays);
        if (days && *days > 0) {
            settings.retentionDays = *days;
        }
    }
    return settings;
}
