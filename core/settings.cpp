#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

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
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArrayView TrimmedValue(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text;
}

// The digits of a non-empty run decide zero or not zero; the value itself is never built, so no
// length can overflow it.
std::optional<bool> NonZeroDigits(QByteArrayView digits, bool (*isDigit)(char)) {
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return std::nullopt;
    }
    return std::any_of(digits.begin(), digits.end(), [](char c) { return c != '0'; });
}

std::optional<QByteArray> ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

QString UnableToWriteMessage(const QString& path) {
    return QStringLiteral("Unable to write to %1")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

}  // namespace

std::optional<bool> ParseSettingFlag(QByteArrayView value) {
    const QByteArrayView text = TrimmedValue(value);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return NonZeroDigits(text.sliced(2), IsHexDigit);
    }
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        return NonZeroDigits(text.sliced(1), IsDecimalDigit);
    }
    return NonZeroDigits(text, IsDecimalDigit);
}

Settings ReadSettings(const QString& path) {
    Settings settings;
    const std::optional<QByteArray> bytes = ReadFile(path);
    if (!bytes) {
        return settings;
    }
    const IniText ini(*bytes);
    for (const SettingKey& key : kKeys) {
        if (const std::optional<QByteArray> value = ini.Value(kSection, key.key)) {
            settings.*key.flag = ParseSettingFlag(*value).value_or(settings.*key.flag);
        }
    }
    settings.updateHost =
        QString::fromLatin1(ini.Value(kSection, "updatehost").value_or(QByteArray())).trimmed();
    return settings;
}

void WriteSettings(const QString& path, const Settings& settings) {
    // A file that exists but cannot be read is not replaced: writing without its old text would
    // throw away its other sections and keys.
    std::optional<QByteArray> old;
    if (QFileInfo::exists(path)) {
        old = ReadFile(path);
        if (!old) {
            throw FileError(UnableToWriteMessage(path));
        }
    }
    IniText ini(old.value_or(QByteArray()));
    for (const SettingKey& key : kKeys) {
        ini.SetValue(kSection, key.key, settings.*key.flag ? "1" : "0");
    }
    try {
        WriteFileAtomically(path, ini.Bytes());
    } catch (const FileError&) {
        throw FileError(UnableToWriteMessage(path));
    }
}
