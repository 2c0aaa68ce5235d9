// Every setting of the settings file's [settings] and [notify] sections, read in one go: one
// read of the file gives the check boxes, the update host, the history's, the announcement's and
// the notifications' settings, and every value that could not be used as it stands. The keys,
// their ranges and defaults are those of core/settingskeys; the per-area readers (ReadSettings,
// ReadHistorySettings, ReadNotifySettings, SettingsUpdateHost) are views of this one read.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "core/inifile.h"
#include "core/settings.h"
#include "core/settingskeys.h"

inline constexpr int kDefaultHistoryDays = SettingKeys::kHistoryDays.byDefault;
// The longest retention taken from the file; a larger number is cut to it.
inline constexpr int kMaxHistoryDays = SettingKeys::kHistoryDays.max;

// The history's keys in [settings]: "history" (0 turns recording off) and "historydays" (how
// many days of passes are kept).
struct HistorySettings {
    bool enabled = SettingKeys::kHistory.byDefault != 0;
    int retentionDays = kDefaultHistoryDays;
    friend bool operator==(const HistorySettings&, const HistorySettings&) = default;
};

enum class NotifyScope { Favourites, All };

// The largest number of minutes and players taken from the file; larger values are cut to them.
inline constexpr int kMaxNotifyMinutes = SettingKeys::kNotifyAway.max;
inline constexpr int kMaxNotifyPlayers = SettingKeys::kNotifyPlayers.max;

// The [notify] section: the desktop notifications.
struct NotifySettings {
    bool enabled = SettingKeys::kNotifyEnabled.byDefault != 0;
    NotifyScope scope = NotifyScope::Favourites;
    int playersThreshold = SettingKeys::kNotifyPlayers.byDefault;
    int awayMinutes = SettingKeys::kNotifyAway.byDefault;
    int quietMinutes = SettingKeys::kNotifyQuiet.byDefault;
    friend bool operator==(const NotifySettings&, const NotifySettings&) = default;
};

// The word the file gives a scope: "favourites" or "all".
QByteArray NotifyScopeText(NotifyScope scope);

struct AllSettings {
    // The four check boxes, and the update host as the file has it (trimmed, without its
    // comment; empty when not set), whether or not it names a host.
    Settings settings;
    bool noAudioNoticed = false;
    HistorySettings history;
    // "announce": a game server answering on this computer is made known to the list server.
    bool announce = SettingKeys::kAnnounce.byDefault != 0;
    NotifySettings notify;
    // The values of Quellin's own keys that are not used as they stand, in the order of the
    // table (an update host that names no host among them). Not said on stderr by the reader:
    // ReportSettingProblems says them.
    SettingProblems problems;
    // Set when the file was refused unread (not a regular file, or larger than
    // kMaxSettingsFileBytes): a message for the user that names the file and says it will not be
    // written over. Every value then has its default.
    QString refusal;
};

// Reads the settings file at `path` once. A missing or unreadable file and a missing section or
// key give the defaults; there is no error. The file may be plain bytes, UTF-8 with a byte-order
// mark or UTF-16 with one (see IniEncoding).
AllSettings ReadAllSettings(const QString& path);

// The settings in a file's text (as IniBytes holds it: decoded, with the encoding it came in).
AllSettings SettingsFromText(const IniBytes& file);

// The value of `key` in use in `all`, as the file would spell it ("1", "90", "favourites",
// "lists.example:8080"; empty for an update host that names no host).
QByteArray SettingValueText(const AllSettings& all, const SettingKey& key);

// The problems of `problems` that are about `keys`, in their order.
SettingProblems ProblemsOfKeys(const SettingProblems& problems,
                               std::initializer_list<const SettingKey*> keys);
// The problems of `problems` that are about keys of `section`, in their order.
SettingProblems ProblemsOfSection(const SettingProblems& problems, QByteArrayView section);
