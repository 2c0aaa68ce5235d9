/*
 * Narrows the shared settings read to the history's part, and writes back only what differs
 * between two such values.
 */
#include "history/historysettings.h"

#include "core/settingskeys.h"

HistorySettings ReadHistorySettings(const QString& path, SettingProblems* problems) {
    const AllSettings all = ReadAllSettings(path);
    // Problems of other keys are dropped here, neither reported nor handed on.
    const SettingProblems found =
        ProblemsOfKeys(all.problems, {&SettingKeys::kHistory, &SettingKeys::kHistoryDays});
    ReportSettingProblems(path, found);
    if (problems) {
        problems->append(found);
    }
    return all.history;
}

void SetChangedHistorySettings(IniText& ini, const HistorySettings& before,
                               const HistorySettings& now) {
    using namespace SettingKeys;
    if (now.enabled != before.enabled) {
        ini.SetValueKeepingComment(kHistory.section, kHistory.key, now.enabled ? "1" : "0");
    }
    // Compared with `before`, not with the text in `ini`: 90 to 30 writes "30", 90 to 90 leaves
    // even an unusable value standing.
    if (now.retentionDays != before.retentionDays) {
        ini.SetValueKeepingComment(kHistoryDays.section, kHistoryDays.key,
                                   QByteArray::number(now.retentionDays));
    }
}
