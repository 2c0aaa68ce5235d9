#include "notify/notifysettings.h"

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "core/inifile.h"
#include "core/settings.h"

namespace {

constexpr QByteArrayView kSection = "notify";

// The key's count from 0 to `max` (larger ones are cut to it), or nothing.
std::optional<int> Count(const IniText& ini, QByteArrayView key, int max) {
    return SettingCount(ini, kSection, key, max);
}

}  // namespace

NotifySettings ReadNotifySettings(const QString& path) {
    NotifySettings settings;
    const IniText ini(ReadSettingsText(path));
    settings.enabled = SettingFlag(ini, kSection, "enabled").value_or(settings.enabled);
    if (const auto value = ini.Value(kSection, "scope")) {
        if (value->trimmed().compare("all", Qt::CaseInsensitive) == 0) {
            settings.scope = NotifyScope::All;
        }
    }
    // A threshold of 0 would call every server "with players"; at least one player is meant.
    settings.playersThreshold = std::max(1, Count(ini, "players", kMaxNotifyPlayers).value_or(1));
    settings.awayMinutes = Count(ini, "away", kMaxNotifyMinutes).value_or(settings.awayMinutes);
    settings.quietMinutes = Count(ini, "quiet", kMaxNotifyMinutes).value_or(settings.quietMinutes);
    return settings;
}

void WriteNotifySettings(const QString& path, const NotifySettings& settings) {
    EditSettingsFile(path, [&settings](IniText& ini) {
        ini.SetValue(kSection, "enabled", settings.enabled ? "1" : "0");
        ini.SetValue(kSection, "scope", settings.scope == NotifyScope::All ? "all" : "favourites");
        ini.SetValue(kSection, "players", QByteArray::number(settings.playersThreshold));
        ini.SetValue(kSection, "away", QByteArray::number(settings.awayMinutes));
        ini.SetValue(kSection, "quiet", QByteArray::number(settings.quietMinutes));
    });
}
