/*
 * Turns the settings file into one plain set of values and back. Loading reads everything once and
 * reports the problems found; saving compares two such sets and edits only the keys that differ.
 */
#include "servers/settingsvalues.h"

#include "core/allsettings.h"
#include "core/inifile.h"
#include "core/settingskeys.h"
#include "core/updatehostname.h"

LoadedSettings LoadSettingsValues(const QString& path) {
    const AllSettings all = ReadAllSettings(path);
    ReportSettingProblems(path, all.problems);
    // A missing usable host becomes an empty string. If the field is then left empty, before and
    // now are equal and saving does not touch that key in the file.
    return LoadedSettings{SettingsValues{UsableUpdateHost(all).value_or(QString()), all.history,
                                         all.announce, all.notify},
                          all.problems};
}

void SaveSettingsValues(const QString& path, const SettingsValues& before,
                        const SettingsValues& now) {
    EditSettingsFile(path, [&](IniText& ini) {
        if (now.updateHost != before.updateHost) {
            // A valid host is ASCII: the same bytes in every encoding the file may have.
            ini.SetValueKeepingComment(SettingKeys::kUpdateHost.section,
                                       SettingKeys::kUpdateHost.key, now.updateHost.toUtf8());
        }
        if (now.announce != before.announce) {
            ini.SetValueKeepingComment(SettingKeys::kAnnounce.section, SettingKeys::kAnnounce.key,
                                       now.announce ? "1" : "0");
        }
        SetChangedHistorySettings(ini, before.history, now.history);
        SetChangedNotifySettings(ini, before.notify, now.notify);
    });
}
