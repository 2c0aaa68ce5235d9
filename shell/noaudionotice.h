// What the player is told when the computer offers no audio output for the alert sound: a box
// once per user, never at a start in the tray, and otherwise one line on standard error per run.
#pragma once

#include <QString>

class QWidget;

// The settings key, in section "settings", that remembers that the box was shown.
inline constexpr char kNoAudioNoticedKey[] = "noaudionoticed";

class NoAudioNotice {
public:
    // `settingsPath` is the settings file that remembers the box; `startedHidden` is a start with
    // "hide" (at logon), where no box may wait for anybody.
    NoAudioNotice(QString settingsPath, bool startedHidden);

    // Tells `message` (the player's words for it), once per run: the error box over `parent`
    // when this user has never seen it and the program did not start hidden, the key then written
    // to the settings file (every other byte of it kept); else one line on standard error. A key
    // that cannot be written is said on standard error too; the box still shows.
    void Tell(QWidget* parent, const QString& message);

private:
    bool AlreadyShown() const;

    const QString settingsPath_;
    const bool startedHidden_;
    bool toldThisRun_ = false;
};
