// Any settings file parses without a crash, and writing the four settings into it changes only
// what it must: the values read back as written, and the other keys of the file keep theirs. A
// file with a byte-order mark or in UTF-16 is written back in its own encoding. Quellin's own keys
// read with their inline comments give a value or a problem, never both wrong, and writing one
// keeping its comment reads back as written. The one read of every section gives each count
// within its key's range and problems about keys of the table only.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "core/allsettings.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "core/settingskeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Each value of the file, read as a setting.
    ParseSettingFlag(bytes);
    ParseSettingSwitch(bytes);

    // A file in any encoding is written back as it came.
    const IniBytes decoded = DecodeIni(bytes);
    if (EncodeIni(decoded.text, decoded.encoding) != bytes) {
        std::abort();
    }
    // A file with a mark reads back in its encoding after a change. (Plain bytes that merely
    // begin like a mark are checked below as plain bytes.)
    if (decoded.encoding != IniEncoding::Plain) {
        IniText marked(decoded.text);
        marked.SetValue("settings", "autostart", "1");
        const IniBytes again = DecodeIni(EncodeIni(marked.Bytes(), decoded.encoding));
        if (again.encoding != decoded.encoding ||
            IniText(again.text).Value("settings", "autostart") != QByteArray("1")) {
            std::abort();
        }
    }

    IniText text(bytes);
    if (text.Bytes() != bytes) {
        std::abort();  // reading alone must keep every byte
    }
    const auto other = text.Value("settings", "updatehost");
    text.SetValue("settings", "autocheck", "1");
    text.SetValue("settings", "playsound", "0");
    const IniText written(text.Bytes());
    if (written.Value("settings", "autocheck") != QByteArray("1") ||
        written.Value("settings", "playsound") != QByteArray("0") ||
        written.Value("settings", "updatehost") != other) {
        std::abort();
    }

    // Quellin's own keys: a count is within its range, and a value that is not used as it
    // stands is a problem that names the key.
    SettingProblems problems;
    const IniText own(bytes);
    const OwnSettingsReader reader(own, "notify", problems);
    reader.Switch("enabled", false);
    const int players = reader.Count("players", 1, 255, 1);
    if (players < 1 || players > 255) {
        std::abort();
    }
    for (const SettingProblem& problem : problems) {
        if (problem.section != QLatin1String("notify") || problem.key.isEmpty() ||
            SettingProblemLine(QStringLiteral("f.ini"), problem).contains(QLatin1Char('\n'))) {
            std::abort();
        }
    }
    const AllSettings all = SettingsFromText(decoded);
    for (const SettingKey* key : kSettingKeys) {
        if (key->kind != SettingKind::Count) {
            continue;
        }
        bool ok = false;
        const int value = SettingValueText(all, *key).toInt(&ok);
        if (!ok || value < key->min || value > key->max) {
            std::abort();
        }
    }
    for (const SettingProblem& problem : all.problems) {
        if (FindSettingKey(problem.section.toLatin1(), problem.key.toLatin1()) == nullptr) {
            std::abort();
        }
    }

    IniText commented(bytes);
    commented.SetValueKeepingComment("notify", "quiet", "7");
    const IniText commentedBack(commented.Bytes());
    SettingProblems none;
    if (OwnSettingsReader(commentedBack, "notify", none).Value("quiet") != QByteArray("7")) {
        std::abort();
    }
    return 0;
}
