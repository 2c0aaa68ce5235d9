#include "servers/settingsvalues.h"

#include "core/inifile.h"
#include "sources/updatehost.h"

LoadedSettings LoadSettingsValues(const QString& path) {
    LoadedSettings loaded;
    loaded.values.updateHost = SettingsUpdateHost(path, &loaded.problems).value_or(QString());
    loaded.values.history = ReadHistorySettings(path, &loaded.problems);
    loaded.values.notify = ReadNotifySettings(path, &loaded.problems);
    return loaded;
}

void SaveSettingsValues(const QString& path, const SettingsValues& before,
                        const SettingsValues& now) {
    EditSettingsFile(path, [&](IniText& ini) {
        if (now.updateHost != before.updateHost) {
            // A valid host is ASCII: the same bytes in every encoding the file may have.
            ini.SetValueKeepingComment("settings", "updatehost", now.updateHost.toUtf8());
        }
        SetChangedHistorySettings(ini, before.history, now.history);
        SetChangedNotifySettings(ini, before.notify, now.notify);
    });
}
