// Every key of the settings file "qulnsettings.ini" that the program knows, declared once: its
// section, its name, the kind of value it takes, its default and the comment that may be written
// with it. The readers (core/allsettings for [settings] and [notify], the server window for
// [servers]), the writers and the value types take their names, ranges and defaults from here.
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
    SettingKind kind = SettingKind::Text;
    // Quellin's own keys take white space and a ";" or "#" comment after their value; the check
    // boxes' keys and the server window's take none (its filter may hold a ";").
    bool inlineComment = false;
    // The value when the file has none: 0 or 1 for Flag and Switch, the number for Count.
    int byDefault = 0;
    int min = 0;
    int max = 0;
    // The value when the file has none for Text, as the file spells it.
    QByteArrayView textByDefault = {};
    // What the key means, as written with it in the file.
    QByteArrayView comment = {};
};

// The sections the program reads its settings from.
inline constexpr QByteArrayView kSettingsSection = "settings";
inline constexpr QByteArrayView kNotifySection = "notify";
inline constexpr QByteArrayView kServersSection = "servers";

namespace SettingKeys {

inline constexpr int kDaySeconds = 86400;

// [settings]: the main window's check boxes.
inline constexpr SettingKey kAutoCheck{.section = kSettingsSection,
                                       .key = "autocheck",
                                       .kind = SettingKind::Flag,
                                       .byDefault = 1,
                                       .max = 1,
                                       .comment = "Rescan every minute"};
inline constexpr SettingKey kAutoUpdate{.section = kSettingsSection,
                                        .key = "autoupdate",
                                        .kind = SettingKind::Flag,
                                        .byDefault = 1,
                                        .max = 1,
                                        .comment = "Check for updates after starting"};
inline constexpr SettingKey kAutoStart{.section = kSettingsSection,
                                       .key = "autostart",
                                       .kind = SettingKind::Flag,
                                       .byDefault = 0,
                                       .max = 1,
                                       .comment = "Start with windows"};
inline constexpr SettingKey kPlaySound{.section = kSettingsSection,
                                       .key = "playsound",
                                       .kind = SettingKind::Flag,
                                       .byDefault = 1,
                                       .max = 1,
                                       .comment = "Play sound"};
// [settings]: the computer without audio output has been told so once.
inline constexpr SettingKey kNoAudioNoticed{.section = kSettingsSection,
                                            .key = "noaudionoticed",
                                            .kind = SettingKind::Flag,
                                            .byDefault = 0,
                                            .max = 1,
                                            .comment = "the no-audio box has been shown"};

// [settings]: Quellin's own keys.
inline constexpr SettingKey kUpdateHost{.section = kSettingsSection,
                                        .key = "updatehost",
                                        .kind = SettingKind::Text,
                                        .inlineComment = true,
                                        .textByDefault = "",
                                        .comment = "the community's list server, HOST[:PORT]"};
inline constexpr SettingKey kHistory{.section = kSettingsSection,
                                     .key = "history",
                                     .kind = SettingKind::Switch,
                                     .inlineComment = true,
                                     .byDefault = 1,
                                     .max = 1,
                                     .comment = "0: keep no history of passes"};
inline constexpr SettingKey kHistoryDays{.section = kSettingsSection,
                                         .key = "historydays",
                                         .kind = SettingKind::Count,
                                         .inlineComment = true,
                                         .byDefault = 90,
                                         .min = 1,
                                         .max = 3650,
                                         .comment = "days of passes kept"};
// A game server that answers on this computer is made known to the community's list server.
inline constexpr SettingKey kAnnounce{
    .section = kSettingsSection,
    .key = "announce",
    .kind = SettingKind::Switch,
    .inlineComment = true,
    .byDefault = 0,
    .max = 1,
    .comment = "1: announce a game server on this computer to the list server"};

// [notify]: the desktop notifications.
inline constexpr SettingKey kNotifyEnabled{.section = kNotifySection,
                                           .key = "enabled",
                                           .kind = SettingKind::Switch,
                                           .inlineComment = true,
                                           .byDefault = 0,
                                           .max = 1,
                                           .comment = "0: off (the default)"};
inline constexpr SettingKey kNotifyScope{.section = kNotifySection,
                                         .key = "scope",
                                         .kind = SettingKind::Text,
                                         .inlineComment = true,
                                         .textByDefault = "favourites",
                                         .comment = "or \"all\": whose players to watch"};
// A threshold of 0 would call every server "with players": at least one player is meant.
inline constexpr SettingKey kNotifyPlayers{
    .section = kNotifySection,
    .key = "players",
    .kind = SettingKind::Count,
    .inlineComment = true,
    .byDefault = 1,
    .min = 1,
    .max = 255,
    .comment = "how many players make a server \"have players\""};
inline constexpr SettingKey kNotifyAway{
    .section = kNotifySection,
    .key = "away",
    .kind = SettingKind::Count,
    .inlineComment = true,
    .byDefault = 10,
    .min = 0,
    .max = 7 * 24 * 60,
    .comment = "minutes a favourite must have been unseen to be \"back\""};
inline constexpr SettingKey kNotifyQuiet{
    .section = kNotifySection,
    .key = "quiet",
    .kind = SettingKind::Count,
    .inlineComment = true,
    .byDefault = 10,
    .min = 0,
    .max = 7 * 24 * 60,
    .comment = "at most one notification per server within this many minutes"};

// [servers]: what the server window remembers, written when it closes. Its place is empty until
// the window has been closed once.
inline constexpr SettingKey kServersX{
    .section = kServersSection,
    .key = "x",
    .comment = "the window's left edge; empty at the first start"};
inline constexpr SettingKey kServersY{.section = kServersSection,
                                      .key = "y",
                                      .comment = "the window's top edge; empty at the first start"};
inline constexpr SettingKey kServersWidth{
    .section = kServersSection, .key = "width", .comment = "the window's inside width"};
inline constexpr SettingKey kServersHeight{
    .section = kServersSection, .key = "height", .comment = "the window's inside height"};
inline constexpr SettingKey kServersMaximized{.section = kServersSection,
                                              .key = "maximized",
                                              .kind = SettingKind::Flag,
                                              .max = 1,
                                              .comment = "1: the window was maximized"};
inline constexpr SettingKey kServersChartPeriod{
    .section = kServersSection,
    .key = "chartperiod",
    .kind = SettingKind::Count,
    .byDefault = 7 * kDaySeconds,
    .min = kDaySeconds,
    .max = 30 * kDaySeconds,
    .comment = "the charts' period in seconds: one day, 7 days or 30 days"};
inline constexpr SettingKey kServersChartsOf{.section = kServersSection,
                                             .key = "chartsof",
                                             .textByDefault = "selected",
                                             .comment = "or \"all\": the servers the charts show"};
inline constexpr SettingKey kServersSortColumn{
    .section = kServersSection,
    .key = "sortcolumn",
    .comment = "the column the table is sorted by; empty for the window's own"};
inline constexpr SettingKey kServersSortOrder{.section = kServersSection,
                                              .key = "sortorder",
                                              .textByDefault = "descending",
                                              .comment = "or \"ascending\""};
inline constexpr SettingKey kServersFilter{
    .section = kServersSection, .key = "filter", .comment = "the filter text"};
inline constexpr SettingKey kServersHasPlayers{.section = kServersSection,
                                               .key = "hasplayers",
                                               .kind = SettingKind::Flag,
                                               .max = 1,
                                               .comment = "1: only servers with players"};
inline constexpr SettingKey kServersFavouritesOnly{.section = kServersSection,
                                                   .key = "favouritesonly",
                                                   .kind = SettingKind::Flag,
                                                   .max = 1,
                                                   .comment = "1: only favourites"};
inline constexpr SettingKey kServersSeenWithin{
    .section = kServersSection,
    .key = "seenwithin",
    .kind = SettingKind::Count,
    .byDefault = 0,
    .min = 0,
    .max = 30 * kDaySeconds,
    .comment = "seconds: only servers seen within an hour, a day, 7 or 30 days; 0 for all"};

}  // namespace SettingKeys

// The keys of [settings] and [notify], which ReadAllSettings reads, in the order of the file's
// sections.
inline constexpr std::array<const SettingKey*, 14> kSettingKeys{
    &SettingKeys::kAutoCheck,     &SettingKeys::kAutoUpdate,     &SettingKeys::kAutoStart,
    &SettingKeys::kPlaySound,     &SettingKeys::kNoAudioNoticed, &SettingKeys::kUpdateHost,
    &SettingKeys::kHistory,       &SettingKeys::kHistoryDays,    &SettingKeys::kAnnounce,
    &SettingKeys::kNotifyEnabled, &SettingKeys::kNotifyScope,    &SettingKeys::kNotifyPlayers,
    &SettingKeys::kNotifyAway,    &SettingKeys::kNotifyQuiet,
};

// The keys of [servers], which the server window reads and writes, in the order it writes them.
inline constexpr std::array<const SettingKey*, 13> kServerWindowKeys{
    &SettingKeys::kServersX,          &SettingKeys::kServersY,
    &SettingKeys::kServersWidth,      &SettingKeys::kServersHeight,
    &SettingKeys::kServersMaximized,  &SettingKeys::kServersChartPeriod,
    &SettingKeys::kServersChartsOf,   &SettingKeys::kServersSortColumn,
    &SettingKeys::kServersSortOrder,  &SettingKeys::kServersFilter,
    &SettingKeys::kServersHasPlayers, &SettingKeys::kServersFavouritesOnly,
    &SettingKeys::kServersSeenWithin,
};

// Every key the program knows: both lists above.
inline constexpr auto kAllSettingKeys = [] {
    std::array<const SettingKey*, kSettingKeys.size() + kServerWindowKeys.size()> all{};
    std::size_t next = 0;
    for (const SettingKey* key : kSettingKeys) {
        all[next++] = key;
    }
    for (const SettingKey* key : kServerWindowKeys) {
        all[next++] = key;
    }
    return all;
}();

// True for Quellin's own keys of [settings] and [notify], whose value may be followed on its line
// by white space and a ";" comment; the check boxes' and the server window's keys take none.
bool TakesInlineComment(const SettingKey& key);

// The key with `value`, and its comment, as lines of the file (each ending in CR LF): for a key
// that takes an inline comment "key=value    ; comment", else the comment on a line of its own
// before "key=value".
QByteArray SettingKeyLines(const SettingKey& key, QByteArrayView value);

// The default of `key` as the file spells it: "1", "90", "favourites".
QByteArray SettingDefaultText(const SettingKey& key);

// The table's key named `key` in `section` (ASCII letters in any case); nullptr when it has none.
const SettingKey* FindSettingKey(QByteArrayView section, QByteArrayView key);
