#include "history/historysettings.h"

#include "core/inifile.h"
#include "core/settings.h"

namespace {

constexpr QByteArrayView kSection = "settings";

}  // namespace

HistorySettings ReadHistorySettings(const QString& path) {
    HistorySettings settings;
    const IniText ini(ReadSettingsText(path));
    settings.enabled = SettingFlag(ini, kSection, "history").value_or(settings.enabled);
    const std::optional<int> days = SettingCount(ini, kSection, "historydays", kMaxHistoryDays);
    if (days && *days > 0) {
        settings.retentionDays = *days;
    }
    return settings;
}
