/*
 * Turns the settings file into one AllSettings value, and single settings back into the text the
 * file would hold. ReadAllSettings loads the file and hands its decoded text to SettingsFromText,
 * which parses it once and passes the same IniText to one reader for each section. Both readers
 * collect unusable values in the one problems list of AllSettings. SettingValueText goes the other
 * way, and the last two functions pick out parts of the problems list without changing it.
 */
#include "core/allsettings.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>

#include "core/textfile.h"
#include "core/updatehostname.h"

namespace {

using namespace SettingKeys;

QByteArray FlagText(bool on) {
    return on ? QByteArray("1") : QByteArray("0");
}

// A check box's key as it was always read: an integer, else its default.
bool CheckBox(const IniText& ini, const SettingKey& key) {
    // No problem is recorded here: the function has no access to the list, so a value that gives
    // no flag quietly becomes the default.
    return SettingFlag(ini, key.section, key.key).value_or(key.byDefault != 0);
}

// The range and the default travel with the key, so a limit changed in the table holds here
// without another edit.
int Count(const OwnSettingsReader& reader, const SettingKey& key) {
    return reader.Count(key.key, key.min, key.max, key.byDefault);
}

void ReadSettingsSection(const IniText& ini, IniEncoding encoding, AllSettings& all) {
    Settings& settings = all.settings;
    settings.autoCheck = CheckBox(ini, kAutoCheck);
    settings.autoUpdate = CheckBox(ini, kAutoUpdate);
    settings.autoStart = CheckBox(ini, kAutoStart);
    settings.playSound = CheckBox(ini, kPlaySound);
    all.noAudioNoticed = CheckBox(ini, kNoAudioNoticed);

    // A plain file's bytes are taken as Latin-1, as the check boxes' file always was; a valid
    // host is ASCII either way.
    const QByteArray host =
        WithoutInlineComment(ini.Value(kSettingsSection, kUpdateHost.key).value_or(QByteArray()))
            .toByteArray();
    // For "lists.example:8080 ; mine" the comment and the blank before it are already gone from
    // host. trimmed() then also removes white space other than spaces and tabs.
    settings.updateHost =
        (encoding == IniEncoding::Plain ? QString::fromLatin1(host) : QString::fromUtf8(host))
            .trimmed();
    // An empty host means that none is set, which is no problem. A host that fails the check is
    // listed but stays in settings as it was written, so users of settings.updateHost must check
    // it themselves.
    if (!settings.updateHost.isEmpty() && UpdateHostError(settings.updateHost)) {
        all.problems.append(SettingProblem{QString::fromLatin1(kSettingsSection),
                                           QString::fromLatin1(kUpdateHost.key),
                                           settings.updateHost, QString()});
    }

    // The host's problem, if there is one, has been appended by now, so what this reader adds to
    // the same list comes after it.
    const OwnSettingsReader reader(ini, kSettingsSection, all.problems);
    all.history.enabled = reader.Switch(kHistory.key, kHistory.byDefault != 0);
    all.history.retentionDays = Count(reader, kHistoryDays);
    all.announce = reader.Switch(kAnnounce.key, kAnnounce.byDefault != 0);
}

void ReadNotifySection(const IniText& ini, AllSettings& all) {
    NotifySettings& notify = all.notify;
    const OwnSettingsReader reader(ini, kNotifySection, all.problems);
    notify.enabled = reader.Switch(kNotifyEnabled.key, kNotifyEnabled.byDefault != 0);
    // Without a value the scope keeps its initial Favourites, which is why the word for that scope
    // needs no assignment. "ALL" selects All, as case is ignored; an unknown word such as
    // "friends" leaves Favourites in place and is recorded along with the word in use instead.
    if (const std::optional<QByteArray> scope = reader.Value(kNotifyScope.key)) {
        if (scope->compare(NotifyScopeText(NotifyScope::All), Qt::CaseInsensitive) == 0) {
            notify.scope = NotifyScope::All;
        } else if (scope->compare(NotifyScopeText(NotifyScope::Favourites), Qt::CaseInsensitive) !=
                   0) {
            reader.Problem(kNotifyScope.key, *scope,
                           QString::fromLatin1(NotifyScopeText(notify.scope)));
        }
    }
    notify.playersThreshold = Count(reader, kNotifyPlayers);
    notify.awayMinutes = Count(reader, kNotifyAway);
    notify.quietMinutes = Count(reader, kNotifyQuiet);
}

// Section and key must both match, and case is ignored as it is when IniText looks up names.
bool SameKey(const SettingProblem& problem, const SettingKey& key) {
    return problem.section.compare(QString::fromLatin1(key.section), Qt::CaseInsensitive) == 0 &&
           problem.key.compare(QString::fromLatin1(key.key), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The word for Favourites is the table's default text, so changing that text also changes the word
// ReadNotifySection accepts.
QByteArray NotifyScopeText(NotifyScope scope) {
    return scope == NotifyScope::All ? "all" : kNotifyScope.textByDefault.toByteArray();
}

AllSettings SettingsFromText(const IniBytes& file) {
    AllSettings all;
    const IniText ini(file.text);
    // Only this reader needs the encoding, to turn the update host's bytes into a QString.
    ReadSettingsSection(ini, file.encoding, all);
    ReadNotifySection(ini, all);
    return all;
}

AllSettings ReadAllSettings(const QString& path) {
    std::optional<IniBytes> file;
    try {
        // Only a refusal is caught below; another exception goes on to the caller.
        file = ReadSettingsFile(path);
    } catch (const RefusedFileError& error) {
        AllSettings defaults;
        defaults.refusal =
            QCoreApplication::translate(
                "Settings",
                "%1\n\nQuellin uses the default settings and will not write over that file. "
                "Replace it with a plain text file (or delete it) to keep your settings.")
                .arg(error.Message());
        return defaults;
    }
    // Having no file content is not a refusal: the defaults come back with refusal left empty.
    return file ? SettingsFromText(*file) : AllSettings{};
}

QByteArray SettingValueText(const AllSettings& all, const SettingKey& key) {
    // The lookup lets a copy of a SettingKey work too, as the comparisons below are by address.
    // They rely on FindSettingKey returning the address of the SettingKeys constant itself.
    const SettingKey* const known = FindSettingKey(key.section, key.key);
    const Settings& settings = all.settings;
    const NotifySettings& notify = all.notify;
    if (known == &kAutoCheck) {
        return FlagText(settings.autoCheck);
    }
    if (known == &kAutoUpdate) {
        return FlagText(settings.autoUpdate);
    }
    if (known == &kAutoStart) {
        return FlagText(settings.autoStart);
    }
    if (known == &kPlaySound) {
        return FlagText(settings.playSound);
    }
    if (known == &kNoAudioNoticed) {
        return FlagText(all.noAudioNoticed);
    }
    if (known == &kUpdateHost) {
        // Checked again because settings keeps even a host that failed the check when it was read.
        return UpdateHostError(settings.updateHost) ? QByteArray() : settings.updateHost.toUtf8();
    }
    if (known == &kHistory) {
        return FlagText(all.history.enabled);
    }
    if (known == &kHistoryDays) {
        return QByteArray::number(all.history.retentionDays);
    }
    if (known == &kAnnounce) {
        return FlagText(all.announce);
    }
    if (known == &kNotifyEnabled) {
        return FlagText(notify.enabled);
    }
    if (known == &kNotifyScope) {
        return NotifyScopeText(notify.scope);
    }
    if (known == &kNotifyPlayers) {
        return QByteArray::number(notify.playersThreshold);
    }
    if (known == &kNotifyAway) {
        return QByteArray::number(notify.awayMinutes);
    }
    if (known == &kNotifyQuiet) {
        return QByteArray::number(notify.quietMinutes);
    }
    // Reached when the key is none of those above. A key added to the table needs its own branch
    // here, or its value is given as empty.
    return {};
}

SettingProblems ProblemsOfKeys(const SettingProblems& problems,
                               std::initializer_list<const SettingKey*> keys) {
    SettingProblems found;
    for (const SettingProblem& problem : problems) {
        // Looping over the problems on the outside keeps their order and adds a problem once even
        // if its key is listed twice. The pointers in keys must not be null.
        if (std::any_of(keys.begin(), keys.end(),
                        [&problem](const SettingKey* key) { return SameKey(problem, *key); })) {
            found.append(problem);
        }
    }
    return found;
}

SettingProblems ProblemsOfSection(const SettingProblems& problems, QByteArrayView section) {
    SettingProblems found;
    const QString name = QString::fromLatin1(section);
    for (const SettingProblem& problem : problems) {
        if (problem.section.compare(name, Qt::CaseInsensitive) == 0) {
            found.append(problem);
        }
    }
    return found;
}
