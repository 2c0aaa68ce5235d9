// Every key of the settings file "qulnsettings.ini" that the program reads from its [settings]
// and [notify] sections, declared once: its section, its name, the kind of value it takes, its
// default and the comment that may be written with it. The readers (core/allsettings), the
// writers and the value types take their names, ranges and defaults from here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>

enum class SettingKind {
    // A check box of the main window: an integer, any non-zero one checked (ParseSettingFlag),
    // read as it always was, so nothing may follow the number on its line.
    Flag,
    // One of Quellin's own yes/no keys: 0/1, false/true, off/on, no/yes (ParseSettingSwitch).
    Switch,
    // One of Quellin's own whole numbers, from `min` up to `max` (a larger one is cut to it).
    Count,
    // One of Quellin's own texts: a host, or one of a few words.
    Text,
};

struct SettingKey {
    QByteArrayView section;
    QByteArrayView key;
    SettingKind kind;
    // The value when the file has none: 0 or 1 for Flag and Switch, the number for Count.
    int byDefault = 0;
    int min = 0;
    int max = 0;
    // The value when the file has none for Text, as the file spells it.
    QByteArrayView textByDefault = {};
    // What the key means, as written beside it in the file.
    QByteArrayView comment = {};
};

// The sections the program reads its settings from.
inline constexpr QByteArrayView kSettingsSection = "settings";
inline constexpr QByteArrayView kNotifySection = "notify";

namespace SettingKeys {

// [settings]: the main window's check boxes.
inline constexpr SettingKey kAutoCheck{
    kSettingsSection, "autocheck", SettingKind::Flag, 1, 0, 1, {}, "Rescan every minute"};
inline constexpr SettingKey kAutoUpdate{kSettingsSection,
                                        "autoupdate",
                                        SettingKind::Flag,
                                        1,
                                        0,
                                        1,
                                        {},
                                        "Check for updates after starting"};
inline constexpr SettingKey kAutoStart{
    kSettingsSection, "autostart", SettingKind::Flag, 0, 0, 1, {}, "Start with windows"};
inline constexpr SettingKey kPlaySound{
    kSettingsSection, "playsound", SettingKind::Flag, 1, 0, 1, {}, "Play sound"};
// [settings]: the computer without audio output has been told so once.
inline constexpr SettingKey kNoAudioNoticed{kSettingsSection,
                                            "noaudionoticed",
                                            SettingKind::Flag,
                                            0,
                                            0,
                                            1,
                                            {},
                                            "the no-audio box has been shown"};

// [settings]: Quellin's own keys.
inline constexpr SettingKey kUpdateHost{kSettingsSection,
                                        "updatehost",
                                        SettingKind::Text,
                                        0,
                                        0,
                                        0,
                                        "",
                                        "the community's list server, HOST[:PORT]"};
inline constexpr SettingKey kHistory{
    kSettingsSection, "history", SettingKind::Switch, 1, 0, 1, {}, "0: keep no history of passes"};
inline constexpr SettingKey kHistoryDays{
    kSettingsSection, "historydays", SettingKind::Count, 90, 1, 3650, {}, "days of passes kept"};

// [notify]: the desktop notifications.
inline constexpr SettingKey kNotifyEnabled{
    kNotifySection, "enabled", SettingKind::Switch, 0, 0, 1, {}, "0: off (the default)"};
inline constexpr SettingKey kNotifyScope{kNotifySection,
                                         "scope",
                                         SettingKind::Text,
                                         0,
                                         0,
                                         0,
                                         "favourites",
                                         "or \"all\": whose players to watch"};
// A threshold of 0 would call every server "with players": at least one player is meant.
inline constexpr SettingKey kNotifyPlayers{kNotifySection,
                                           "players",
                                           SettingKind::Count,
                                           1,
                                           1,
                                           255,
                                           {},
                                           "how many players make a server \"have players\""};
inline constexpr SettingKey kNotifyAway{kNotifySection,
                                        "away",
                                        SettingKind::Count,
                                        10,
                                        0,
                                        7 * 24 * 60,
                                        {},
                                        "minutes a favourite must have been unseen to be \"back\""};
inline constexpr SettingKey kNotifyQuiet{
    kNotifySection,
    "quiet",
    SettingKind::Count,
    10,
    0,
    7 * 24 * 60,
    {},
    "at most one notification per server within this many minutes"};

}  // namespace SettingKeys

// Every key above, in the order of the file's sections.
inline constexpr std::array<const SettingKey*, 13> kAllSettingKeys{
    &SettingKeys::kAutoCheck,   &SettingKeys::kAutoUpdate,     &SettingKeys::kAutoStart,
    &SettingKeys::kPlaySound,   &SettingKeys::kNoAudioNoticed, &SettingKeys::kUpdateHost,
    &SettingKeys::kHistory,     &SettingKeys::kHistoryDays,    &SettingKeys::kNotifyEnabled,
    &SettingKeys::kNotifyScope, &SettingKeys::kNotifyPlayers,  &SettingKeys::kNotifyAway,
    &SettingKeys::kNotifyQuiet,
};

// True for Quellin's own keys (Switch, Count, Text), whose value may be followed on its line by
// white space and a ";" comment; the check boxes' keys take none.
bool TakesInlineComment(const SettingKey& key);

// The key with `value`, and its comment, as lines of the file (each ending in CR LF): for a key
// that takes an inline comment "key=value    ; comment", else the comment on a line of its own
// before "key=value".
QByteArray SettingKeyLines(const SettingKey& key, QByteArrayView value);

// The default of `key` as the file spells it: "1", "90", "favourites".
QByteArray SettingDefaultText(const SettingKey& key);

// The table's key named `key` in `section` (ASCII letters in any case); nullptr when it has none.
const SettingKey* FindSettingKey(QByteArrayView section, QByteArrayView key);
