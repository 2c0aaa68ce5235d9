// The program's four yes/no settings and the settings file "qulnsettings.ini" that keeps them
// between runs (section "settings"). Every function takes the file's path, so the program passes
// SettingsFilePath() and any other file can be read and written the same way.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

#include "core/inifile.h"

// The settings with their values when the file or the key is missing or not a number.
struct Settings {
    bool autoCheck = true;   // "autocheck": "Rescan every minute"
    bool autoUpdate = true;  // "autoupdate": "Check for updates after starting"
    bool autoStart = false;  // "autostart": "Start with windows"
    bool playSound = true;   // "playsound": "Play sound"
    // "updatehost": the community's list server, HOST[:PORT]; empty when not set. Only read:
    // the program never writes it.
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

// Reads the four settings and the update host. A missing or unreadable file, a missing section
// or key, and a value that is not an integer each give the default; there is no error. A file
// that is refused unread (not a regular file, such as a pipe or a link to a device, or larger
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

// The settings file's text as the INI reader takes it (decoded from UTF-8 with a mark or UTF-16),
// for the sections of the program's other parts (history, notifications); an empty text when the
// file is missing, unreadable or refused as ReadSettings refuses it.
QByteArray ReadSettingsText(const QString& path);

// Changes the settings file through `edit` and writes it back in the encoding it came in, every
// byte that `edit` leaves alone as it was. Throws FileError("Unable to write to <path>") as
// WriteSettings does.
void EditSettingsFile(const QString& path, const std::function<void(IniText&)>& edit);
