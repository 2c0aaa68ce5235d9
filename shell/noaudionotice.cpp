/*
 * Chooses between an error box and a line on standard error with two memories: a flag in the
 * object that silences later calls, and a settings key that turns the box into a line from the
 * next run on.
 */
#include "shell/noaudionotice.h"

#include "app/stderrnote.h"
#include "core/error.h"
#include "core/settings.h"
#include "shell/errorbox.h"

namespace {

constexpr char kSection[] = "settings";

}  // namespace

NoAudioNotice::NoAudioNotice(QString settingsPath, bool startedHidden)
    : settingsPath_(std::move(settingsPath)), startedHidden_(startedHidden) {}

bool NoAudioNotice::AlreadyShown() const {
    const IniText ini(ReadSettingsText(settingsPath_));
    // A key without a usable value counts as not shown, so the box appears.
    return SettingFlag(ini, kSection, kNoAudioNoticedKey).value_or(false);
}

void NoAudioNotice::Tell(QWidget* parent, const QString& message) {
    if (toldThisRun_) {
        return;
    }
    toldThisRun_ = true;
    // A hidden start ends here without writing the key, so a later visible start can still show
    // the box.
    if (startedHidden_ || AlreadyShown()) {
        WriteStderrNote(message);
        return;
    }
    // Remembered before the box opens: a run that ends while it is open has shown it too.
    try {
        EditSettingsFile(settingsPath_,
                         [](IniText& ini) { ini.SetValue(kSection, kNoAudioNoticedKey, "1"); });
    } catch (const QuellinError& error) {
        WriteStderrNote(error.Message());
    }
    ShowErrorBox(parent, message);
}
