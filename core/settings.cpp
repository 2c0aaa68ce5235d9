/*
 * Turns single values of the settings file into flags, counts and switches, and edits the file as
 * a whole. The parsers return nothing for text they cannot use; SettingFlag and SettingCount pass
 * that on, while OwnSettingsReader puts a default or a limit in its place and appends a
 * SettingProblem to the caller's list. ReportSettingProblems prints such a list, with one locked
 * set of what has been said shared by all callers. Writing goes through EditSettingsFile, which
 * reads, decodes, edits, encodes and replaces the file in that order.
 */
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

#include "core/allsettings.h"
#include "core/asciitext.h"
#include "core/displaytext.h"
#include "core/inifile.h"
#include "core/textfile.h"

namespace {

// Ties a key of the file to its member of Settings, so that WriteSettings can write the check
// boxes in one loop.
struct CheckBoxKey {
    const SettingKey* key;
    bool Settings::*flag;
};

// The check boxes' keys in the order they are written.
constexpr std::array<CheckBoxKey, 4> kCheckBoxKeys{{
    {&SettingKeys::kAutoCheck, &Settings::autoCheck},
    {&SettingKeys::kAutoUpdate, &Settings::autoUpdate},
    {&SettingKeys::kAutoStart, &Settings::autoStart},
    {&SettingKeys::kPlaySound, &Settings::playSound},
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
    // all_of is true for an empty run, so emptiness needs its own test. "000" gives false, "010"
    // true.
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
        // A refusal goes on to the caller, which must tell it from a file that merely could not be
        // read.
        throw;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// How many characters of a value from the file a problem shows.
constexpr qsizetype kMaxProblemValueChars = 80;

bool SameWord(QByteArrayView text, QByteArrayView word) {
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

QString UnableToWriteMessage(const QString& path) {
    return QCoreApplication::translate("Settings", "Unable to write to %1")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

}  // namespace

std::optional<bool> ParseSettingFlag(QByteArrayView value) {
    const QByteArrayView text = TrimmedBlanks(value);
    // "0x" alone has size 2, so it falls through to the decimal reading and fails there at the
    // "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return NonZeroDigits(text.sliced(2), IsHexDigit);
    }
    // The sign is cut off and has no effect: "-5" is true and "-0" false. A sign alone leaves an
    // empty run, which gives nothing.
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
    // Compared as qlonglong before the cast, so that 5000000000 is cut to max instead of being
    // narrowed to some other int.
    return static_cast<int>(std::min<qlonglong>(number, max));
}

std::optional<bool> ParseSettingSwitch(QByteArrayView value) {
    const QByteArrayView text = WithoutInlineComment(value);
    for (const QByteArrayView word : {"true", "on", "yes"}) {
        if (SameWord(text, word)) {
            return true;
        }
    }
    for (const QByteArrayView word : {"false", "off", "no"}) {
        if (SameWord(text, word)) {
            return false;
        }
    }
    // The words are tried first; what matches none of them must be an integer, so "2" is true and
    // "maybe" gives nothing.
    return ParseSettingFlag(text);
}

// Keeps references to ini and problems and a view of the section name, so all three must outlive
// the reader.
OwnSettingsReader::OwnSettingsReader(const IniText& ini, QByteArrayView section,
                                     SettingProblems& problems)
    : ini_(ini), section_(section), problems_(problems) {}

std::optional<QByteArray> OwnSettingsReader::Value(QByteArrayView key) const {
    const std::optional<QByteArray> value = ini_.Value(section_, key);
    if (!value) {
        return std::nullopt;
    }
    // Copied, because the view points into the local value, which ends with this call.
    return WithoutInlineComment(*value).toByteArray();
}

bool OwnSettingsReader::Switch(QByteArrayView key, bool fallback) const {
    const std::optional<QByteArray> value = Value(key);
    if (!value) {
        return fallback;
    }
    const std::optional<bool> on = ParseSettingSwitch(*value);
    // Only a value that is present but unusable is noted; a missing key has already returned the
    // fallback silently.
    if (!on) {
        Problem(key, *value, fallback ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return on.value_or(fallback);
}

int OwnSettingsReader::Count(QByteArrayView key, int min, int max, int fallback) const {
    const std::optional<QByteArray> value = Value(key);
    if (!value) {
        return fallback;
    }
    // Parsed with INT_MAX, not max, so that a number that is too large is still seen and noted.
    // With min 1, max 3650 and fallback 90, "5000" gives 3650 and "0" gives 90, both with a
    // problem.
    const std::optional<int> number = ParseSettingCount(*value, INT_MAX);
    if (number && *number > max) {
        Problem(key, *value, QString::number(max));
        return max;
    }
    if (!number || *number < min) {
        Problem(key, *value, QString::number(fallback));
        return fallback;
    }
    return *number;
}

void OwnSettingsReader::Problem(QByteArrayView key, QByteArrayView value,
                                const QString& usedInstead) const {
    // The list belongs to the caller and is reached through a reference, which is why a const
    // method can append to it.
    problems_.append(SettingProblem{QString::fromLatin1(section_), QString::fromLatin1(key),
                                    QString::fromUtf8(value), usedInstead});
}

QString SettingProblemLine(const QString& path, const SettingProblem& problem) {
    // Shortened before escaping, so the limit counts the value's own characters and the cut cannot
    // split an escape.
    const QString value =
        EscapeControlCharacters(ShortenText(problem.value, kMaxProblemValueChars));
    const QString used = problem.usedInstead.isEmpty()
                             ? QCoreApplication::translate("Settings", "none")
                             : problem.usedInstead;
    // One arg call fills all the places at once, so a "%1" inside a path or value stays as it is.
    return QCoreApplication::translate("Settings",
                                       "%1: [%2] %3=\"%4\" cannot be used; %5 is used instead")
        .arg(QDir::toNativeSeparators(path), problem.section, problem.key, value, used);
}

QStringList ReportSettingProblems(const QString& path, const SettingProblems& problems) {
    static QMutex mutex;
    static QSet<QString> said;
    QStringList lines;
    // Held until the lines are printed and flushed: it guards the set and keeps lines of different
    // threads from mixing.
    const QMutexLocker lock(&mutex);
    for (const SettingProblem& problem : problems) {
        // The separator keeps the parts apart, so "ab" with "c" differs from "a" with "bc". The
        // path counts as spelled: another spelling of the same file is reported again.
        const QString id =
            QStringList{path, problem.section, problem.key, problem.value}.join(QChar(u'\u001f'));
        if (said.contains(id)) {
            continue;
        }
        said.insert(id);
        lines.append(SettingProblemLine(path, problem));
        std::fprintf(stderr, "%s\n", lines.back().toLocal8Bit().constData());
    }
    std::fflush(stderr);
    return lines;
}

// The value is parsed whole, without removing an inline comment: "1 ; note" gives nothing.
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
    AllSettings all = ReadAllSettings(path);
    // The caller's string is touched only on a refusal, so it should be empty beforehand if it is
    // tested afterwards.
    if (problem && !all.refusal.isEmpty()) {
        *problem = std::move(all.refusal);
    }
    return all.settings;
}

// Only the keys of kCheckBoxKeys are set; settings.updateHost is ignored.
void WriteSettings(const QString& path, const Settings& settings) {
    EditSettingsFile(path, [&settings](IniText& ini) {
        for (const CheckBoxKey& box : kCheckBoxKeys) {
            ini.SetValue(box.key->section, box.key->key, settings.*box.flag ? "1" : "0");
        }
    });
}

std::optional<IniBytes> ReadSettingsFile(const QString& path) {
    if (const std::optional<QByteArray> bytes = ReadFile(path)) {
        return DecodeIni(*bytes);
    }
    return std::nullopt;
}

QByteArray ReadSettingsText(const QString& path) {
    try {
        if (std::optional<IniBytes> file = ReadSettingsFile(path)) {
            return std::move(file->text);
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
    // A missing file is no failure: old stays empty and the edit starts from an empty text.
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
    // Runs before anything is written, so an exception from edit leaves the file as it was and
    // reaches the caller unchanged.
    edit(ini);
    try {
        WriteFileAtomically(path, EncodeIni(ini.Bytes(), decoded.encoding));
    } catch (const FileError&) {
        throw FileError(UnableToWriteMessage(path));
    }
}
