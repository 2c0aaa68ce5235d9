#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

#include "core/asciitext.h"
#include "core/inifile.h"
#include "core/textfile.h"

namespace {

constexpr QByteArrayView kSection = "settings";

struct SettingKey {
    QByteArrayView key;
    bool Settings::*flag;
};

// The keys in the order they are read and written.
constexpr std::array<SettingKey, 4> kKeys{{
    {"autocheck", &Settings::autoCheck},
    {"autoupdate", &Settings::autoUpdate},
    {"autostart", &Settings::autoStart},
    {"playsound", &Settings::playSound},
}};

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return HexDigitValue(c) >= 0;
}

// The digits of a non-empty run decide zero or not zero; the value itself is never built, so no
// length can overflow it.
std::optional<bool> NonZeroDigits(QByteArrayView digits, bool (*isDigit)(char)) {
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
    }
    return std::any_of(digits.begin(), digits.end(), [](char c) { return c != '0'; });
}

// The file's bytes; nothing when it cannot be read. Throws RefusedFileError for a file refused
// unread (see ReadSettings).
std::optional<QByteArray> ReadFile(const QString& path) {
    try {
        return ReadFileWithin(path, kMaxSettingsFileBytes);
    } catch (const RefusedFileError&) {
        throw;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

QString UnableToWriteMessage(const QString& path) {
    return QCoreApplication::translate("Settings", "Unable to write to %1")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

}  // namespace

std::optional<bool> ParseSettingFlag(QByteArrayView value) {
    const QByteArrayView text = TrimmedBlanks(value);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return NonZeroDigits(text.sliced(2), IsHexDigit);
    }
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        return NonZeroDigits(text.sliced(1), IsDecimalDigit);
    }
    return NonZeroDigits(text, IsDecimalDigit);
}

std::optional<int> ParseSettingCount(QByteArrayView value, int max) {
    bool ok = false;
    const qlonglong number = value.toByteArray().trimmed().toLongLong(&ok, 10);
    if (!ok || number < 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<qlonglong>(number, max));
}

std::optional<bool> SettingFlag(const IniText& ini, QByteArrayView section, QByteArrayView key) {
    const std::optional<QByteArray> value = ini.Value(section, key);
    return value ? ParseSettingFlag(*value) : std::nullopt;
}

std::optional<int> SettingCount(const IniText& ini, QByteArrayView section, QByteArrayView key,
                                int max) {
    const std::optional<QByteArray> value = ini.Value(section, key);
    return value ? ParseSettingCount(*value, max) : std::nullopt;
}

Settings ReadSettings(const QString& path, QString* problem) {
    Settings settings;
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadFile(path);
    } catch (const RefusedFileError& error) {
        if (problem) {
            *problem =
                QCoreApplication::translate(
                    "Settings",
                    "%1\n\nQuellin uses the default settings and will not write over that file. "
                    "Replace it with a plain text file (or delete it) to keep your settings.")
                    .arg(error.Message());
        }
        return settings;
    }
    if (!bytes) {
        return settings;
    }
    const IniBytes decoded = DecodeIni(*bytes);
    const IniText ini(decoded.text);
    for (const SettingKey& key : kKeys) {
        settings.*key.flag = SettingFlag(ini, kSection, key.key).value_or(settings.*key.flag);
    }
    const QByteArray host = ini.Value(kSection, "updatehost").value_or(QByteArray());
    settings.updateHost = (decoded.encoding == IniEncoding::Plain ? QString::fromLatin1(host)
                                                                  : QString::fromUtf8(host))
                              .trimmed();
    return settings;
}

void WriteSettings(const QString& path, const Settings& settings) {
    EditSettingsFile(path, [&settings](IniText& ini) {
        for (const SettingKey& key : kKeys) {
            ini.SetValue(kSection, key.key, settings.*key.flag ? "1" : "0");
        }
    });
}

QByteArray ReadSettingsText(const QString& path) {
    try {
        if (const std::optional<QByteArray> bytes = ReadFile(path)) {
            return DecodeIni(*bytes).text;
        }
    } catch (const RefusedFileError&) {
        // Said once by ReadSettings; the other sections take their defaults.
    }
    return {};
}

void EditSettingsFile(const QString& path, const std::function<void(IniText&)>& edit) {
    // A file that exists but cannot be read is not replaced: writing without its old text would
    // throw away its other sections and keys.
    std::optional<QByteArray> old;
    if (QFileInfo::exists(path)) {
        try {
            old = ReadFile(path);
        } catch (const RefusedFileError&) {
            // Never replaced: it is not a settings file this program wrote.
            throw FileError(UnableToWriteMessage(path));
        }
        if (!old) {
            throw FileError(UnableToWriteMessage(path));
        }
    }
    // Written back the way it came: with its byte-order mark, in UTF-16 when it was.
    const IniBytes decoded = DecodeIni(old.value_or(QByteArray()));
    IniText ini(decoded.text);
    edit(ini);
    try {
        WriteFileAtomically(path, EncodeIni(ini.Bytes(), decoded.encoding));
    } catch (const FileError&) {
        throw FileError(UnableToWriteMessage(path));
    }
}
