// The program's four yes/no settings and the settings file "qulnsettings.ini" that keeps them
// between runs (section "settings"). Every function takes the file's path, so the program passes
// SettingsFilePath() and any other file can be read and written the same way.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/inifile.h"
#include "core/settingskeys.h"

// The settings with their values when the file or the key is missing or not a number (the
// defaults of core/settingskeys).
struct Settings {
    bool autoCheck = SettingKeys::kAutoCheck.byDefault != 0;  // "Rescan every minute"
    bool autoUpdate =
        SettingKeys::kAutoUpdate.byDefault != 0;              // "Check for updates after starting"
    bool autoStart = SettingKeys::kAutoStart.byDefault != 0;  // "Start with windows"
    bool playSound = SettingKeys::kPlaySound.byDefault != 0;  // "Play sound"
    // "updatehost": the community's list server, HOST[:PORT]; empty when not set. Read as
    // Quellin's own keys are (an inline comment after it is not part of it); ReadSettings takes
    // it as it stands, and sources/updatehost decides whether it names a host. Never written by
    // WriteSettings: the Settings dialog sets it.
    QString updateHost;
};

// A value of the file as a setting: an integer, where any non-zero integer means checked.
// "0x" or "0X" followed by at least one more character is hexadecimal (hex digits only, no
// sign); anything else is decimal, with an optional "+" or "-" before at least one digit. The
// number's size does not matter ("99999999999999999999" is checked). Spaces and tabs around the
// value are not part of it. Anything else (empty, "0x" alone, "yes", "1 2", "0x1g", "-0x1") is not
// an integer: nothing is returned and the setting keeps its default.
std::optional<bool> ParseSettingFlag(QByteArrayView value);

// The largest settings file that is read: far more than any hand-edited file holds.
inline constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// A value of the file as a count: a whole decimal number from 0 up, larger than `max` cut to
// `max`. Anything else (empty, negative, "1e3", "many") is nothing.
std::optional<int> ParseSettingCount(QByteArrayView value, int max);

// The key `key` of `section` in `ini` read as ParseSettingFlag or ParseSettingCount read a value;
// nothing when the key is missing or its value is not one.
std::optional<bool> SettingFlag(const IniText& ini, QByteArrayView section, QByteArrayView key);
std::optional<int> SettingCount(const IniText& ini, QByteArrayView section, QByteArrayView key,
                                int max);

// Quellin's own keys (every key but the four check boxes above: "updatehost", "history",
// "historydays" and the [notify] section) are read more kindly than the four, whose reading
// stays as it always was:
// - a value may be followed by white space and a ";" or "#" comment (see WithoutInlineComment);
// - a yes/no key takes 0/1, false/true, off/on, no/yes in any letter case, or any integer as
//   ParseSettingFlag reads one;
// - a value that cannot be used is a SettingProblem: said once on stderr and shown by the
//   Settings dialog beside the value used instead.

// A value of one of Quellin's own keys that could not be used as it stands, and what is used.
struct SettingProblem {
    QString section;      // as the program names it: "settings", "notify"
    QString key;          // as the program names it: "historydays"
    QString value;        // the file's value, as text (not yet made safe to show)
    QString usedInstead;  // the value in use, as the file would spell it ("90", "favourites");
                          // empty for none
    friend bool operator==(const SettingProblem&, const SettingProblem&) = default;
};
using SettingProblems = QList<SettingProblem>;

// A yes/no value of Quellin's own keys: "0"/"1", "false"/"true", "off"/"on", "no"/"yes" in any
// letter case, or an integer as ParseSettingFlag reads one; nothing otherwise. White space and
// an inline comment after it are not part of it.
std::optional<bool> ParseSettingSwitch(QByteArrayView value);

// Reads Quellin's own keys of one section of a settings file's text, each with its default, and
// adds a SettingProblem for each value present that cannot be used as it stands.
class OwnSettingsReader {
public:
    OwnSettingsReader(const IniText& ini, QByteArrayView section, SettingProblems& problems);

    // The key's value without its inline comment; nothing when the key is missing.
    std::optional<QByteArray> Value(QByteArrayView key) const;
    // A yes/no key (ParseSettingSwitch); `fallback` when it is missing or no yes/no value.
    bool Switch(QByteArrayView key, bool fallback) const;
    // A whole decimal number from `min` to `max`: larger ones are cut to `max`, anything else
    // (smaller, negative, not a number) gives `fallback`. A value cut or refused is a problem.
    int Count(QByteArrayView key, int min, int max, int fallback) const;
    // Notes that the key's value `value` is not used and `usedInstead` is.
    void Problem(QByteArrayView key, QByteArrayView value, const QString& usedInstead) const;

private:
    const IniText& ini_;
    const QByteArrayView section_;
    SettingProblems& problems_;
};

// The line stderr gets for `problem` in the settings file at `path`: the file, the section and
// key, the value (made safe for a terminal and cut short) and the value used instead.
QString SettingProblemLine(const QString& path, const SettingProblem& problem);

// Says each problem in the settings file at `path` on stderr, one line each, at most once per
// file, section, key and value in a run (the readers run after every pass). Returns the lines it
// wrote: those not said before. Safe to call from any thread.
QStringList ReportSettingProblems(const QString& path, const SettingProblems& problems);

// Reads the four settings and the update host: the [settings] part of ReadAllSettings
// (core/allsettings), which reads every section at once. A missing or unreadable file, a missing
// section or key, and a value that is not an integer each give the default; there is no error. A
// file that is refused unread (not a regular file, such as a pipe or a link to a device, or larger
// than kMaxSettingsFileBytes) gives the defaults too, and `problem`, when given, receives a
// message for the user that names the file and says it will not be written over.
// The file may be plain bytes, UTF-8 with a byte-order mark or UTF-16 with one (see IniEncoding).
Settings ReadSettings(const QString& path, QString* problem = nullptr);

// Writes the four settings as "1" or "0", in the order autocheck, autoupdate, autostart,
// playsound, in the encoding the file came in. The rest of the file stays byte for byte as it was;
// a missing section is appended and a missing key added at the end of its section. The file is
// replaced only once the new text is complete. Throws FileError("Unable to write to <path>") when
// the file cannot be read back or written, also for a file that ReadSettings refuses (a pipe, a
// link to a device, a huge file): such a file is never replaced.
void WriteSettings(const QString& path, const Settings& settings);

// The settings file's text and the encoding it came in; nothing when the file is missing or
// cannot be read. Throws RefusedFileError for a file refused unread as ReadSettings refuses it.
std::optional<IniBytes> ReadSettingsFile(const QString& path);

// The settings file's text as the INI reader takes it (decoded from UTF-8 with a mark or UTF-16),
// for the sections of the program's other parts (history, notifications); an empty text when the
// file is missing, unreadable or refused as ReadSettings refuses it.
QByteArray ReadSettingsText(const QString& path);

// Changes the settings file through `edit` and writes it back in the encoding it came in, every
// byte that `edit` leaves alone as it was. Throws FileError("Unable to write to <path>") as
// WriteSettings does.
void EditSettingsFile(const QString& path, const std::function<void(IniText&)>& edit);
