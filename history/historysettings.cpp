#include "history/historysettings.h"

namespace {

constexpr QByteArrayView kSection = "settings";

}  // namespace

HistorySettings ReadHistorySettings(const QString& path, SettingProblems* problems) {
    HistorySettings settings;
    SettingProblems found;
    const IniText ini(ReadSettingsText(path));
    const OwnSettingsReader reader(ini, kSection, found);
    settings.enabled = reader.Switch("history", settings.enabled);
    settings.retentionDays =
        reader.Count("historydays", 1, kMaxHistoryDays, settings.retentionDays);
    ReportSettingProblems(path, found);
    if (problems) {
        problems->append(found);
    }
    return settings;
}

void SetChangedHistorySettings(IniText& ini, const HistorySettings& before,
                               const HistorySettings& now) {
    if (now.enabled != before.enabled) {
        ini.SetValueKeepingComment(kSection, "history", now.enabled ? "1" : "0");
    }
    if (now.retentionDays != before.retentionDays) {
        ini.SetValueKeepingComment(kSection, "historydays", QByteArray::number(now.retentionDays));
    }
}
