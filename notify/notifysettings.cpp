/*
 * Moves the notification settings between the settings file and a NotifySettings. Both writers go
 * through SetNotifyKeys, which asks a predicate about each member pointer and sets the keys it
 * accepts, so the full write and the write of differences share one list of keys. Reading leaves
 * the parsing to ReadAllSettings and keeps only this section's part.
 */
#include "notify/notifysettings.h"

#include "core/settingskeys.h"

namespace {

// Sets each key for which `changed` holds.
template <typename Changed>
void SetNotifyKeys(IniText& ini, const NotifySettings& settings, Changed changed) {
    using namespace SettingKeys;
    const auto set = [&ini](const SettingKey& key, QByteArrayView value) {
        ini.SetValueKeepingComment(key.section, key.key, value);
    };
    if (changed(&NotifySettings::enabled)) {
        set(kNotifyEnabled, settings.enabled ? "1" : "0");
    }
    if (changed(&NotifySettings::scope)) {
        set(kNotifyScope, NotifyScopeText(settings.scope));
    }
    if (changed(&NotifySettings::playersThreshold)) {
        set(kNotifyPlayers, QByteArray::number(settings.playersThreshold));
    }
    if (changed(&NotifySettings::awayMinutes)) {
        set(kNotifyAway, QByteArray::number(settings.awayMinutes));
    }
    if (changed(&NotifySettings::quietMinutes)) {
        set(kNotifyQuiet, QByteArray::number(settings.quietMinutes));
    }
}

}  // namespace

NotifySettings ReadNotifySettings(const QString& path, SettingProblems* problems) {
    const AllSettings all = ReadAllSettings(path);
    // The whole file was parsed, so problems of other sections are dropped before anything is
    // reported.
    const SettingProblems found = ProblemsOfSection(all.problems, kNotifySection);
    ReportSettingProblems(path, found);
    if (problems) {
        problems->append(found);
    }
    return all.notify;
}

void WriteNotifySettings(const QString& path, const NotifySettings& settings) {
    EditSettingsFile(path, [&settings](IniText& ini) {
        SetNotifyKeys(ini, settings, [](auto) { return true; });
    });
}

void SetChangedNotifySettings(IniText& ini, const NotifySettings& before,
                              const NotifySettings& now) {
    // The member pointers differ in type, hence the generic lambda. If only awayMinutes went from
    // 10 to 15, only its key is set.
    SetNotifyKeys(ini, now, [&](auto member) { return now.*member != before.*member; });
}
