#include "notify/notifysettings.h"

#include <optional>

namespace {

constexpr QByteArrayView kSection = "notify";

QByteArray ScopeText(NotifyScope scope) {
    return scope == NotifyScope::All ? "all" : "favourites";
}

// Sets each key for which `changed` holds.
template <typename Changed>
void SetNotifyKeys(IniText& ini, const NotifySettings& settings, Changed changed) {
    const auto set = [&ini](QByteArrayView key, QByteArrayView value) {
        ini.SetValueKeepingComment(kSection, key, value);
    };
    if (changed(&NotifySettings::enabled)) {
        set("enabled", settings.enabled ? "1" : "0");
    }
    if (changed(&NotifySettings::scope)) {
        set("scope", ScopeText(settings.scope));
    }
    if (changed(&NotifySettings::playersThreshold)) {
        set("players", QByteArray::number(settings.playersThreshold));
    }
    if (changed(&NotifySettings::awayMinutes)) {
        set("away", QByteArray::number(settings.awayMinutes));
    }
    if (changed(&NotifySettings::quietMinutes)) {
        set("quiet", QByteArray::number(settings.quietMinutes));
    }
}

}  // namespace

NotifySettings ReadNotifySettings(const QString& path, SettingProblems* problems) {
    NotifySettings settings;
    SettingProblems found;
    const IniText ini(ReadSettingsText(path));
    const OwnSettingsReader reader(ini, kSection, found);
    settings.enabled = reader.Switch("enabled", settings.enabled);
    if (const std::optional<QByteArray> scope = reader.Value("scope")) {
        if (scope->compare("all", Qt::CaseInsensitive) == 0) {
            settings.scope = NotifyScope::All;
        } else if (scope->compare(ScopeText(NotifyScope::Favourites), Qt::CaseInsensitive) != 0) {
            reader.Problem("scope", *scope, QString::fromLatin1(ScopeText(settings.scope)));
        }
    }
    // A threshold of 0 would call every server "with players"; at least one player is meant.
    settings.playersThreshold =
        reader.Count("players", 1, kMaxNotifyPlayers, settings.playersThreshold);
    settings.awayMinutes = reader.Count("away", 0, kMaxNotifyMinutes, settings.awayMinutes);
    settings.quietMinutes = reader.Count("quiet", 0, kMaxNotifyMinutes, settings.quietMinutes);
    ReportSettingProblems(path, found);
    if (problems) {
        problems->append(found);
    }
    return settings;
}

void WriteNotifySettings(const QString& path, const NotifySettings& settings) {
    EditSettingsFile(path, [&settings](IniText& ini) {
        SetNotifyKeys(ini, settings, [](auto) { return true; });
    });
}

void SetChangedNotifySettings(IniText& ini, const NotifySettings& before,
                              const NotifySettings& now) {
    SetNotifyKeys(ini, now, [&](auto member) { return now.*member != before.*member; });
}
