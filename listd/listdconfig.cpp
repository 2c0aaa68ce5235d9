/*
 * Turns the text of the configuration file into a ListdConfig. ReadListdConfig() walks the key
 * table, takes each value it finds and hands it to SetListdValue(), which looks the key up again,
 * parses the value by the key's kind and bounds and writes one field. Failures travel back as
 * one-line texts instead of exceptions, so a bad value costs only its own key and the rest of the
 * file is still read. A second walk over the raw lines then finds keys the table does not know.
 */
#include "listd/listdconfig.h"

#include <QRegularExpression>

#include "core/inifile.h"

namespace {

bool SameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Nothing is returned for any other text, the empty one included, so that the caller can tell a
// bad value from a plain "false".
std::optional<bool> ParseFlag(QByteArrayView value) {
    for (const char* yes : {"true", "yes", "on", "1"}) {
        if (SameName(value, yes)) {
            return true;
        }
    }
    for (const char* no : {"false", "no", "off", "0"}) {
        if (SameName(value, no)) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<qint64> ParseNumber(QByteArrayView value, const ListdKey& key) {
    // Twelve digits at most (999999999999) keep the conversion far inside qint64. The loop below
    // takes digits alone, so "-1", "+5" and "1 000" are refused, while "007" is read as 7.
    if (value.isEmpty() || value.size() > 12) {
        return std::nullopt;
    }
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 number = QByteArray(value.data(), value.size()).toLongLong(&ok);
    if (!ok || number < key.Min || number > key.Max) {
        return std::nullopt;
    }
    return number;
}

// The field of `config` that holds the number key `name`, or nothing.
int* NumberField(ListdConfig& config, QByteArrayView name) {
    // Each int setting needs a row here besides its entry in kListdKeys: SetListdValue() drops a
    // checked number without a problem when no row matches. newest-version has no row because its
    // field is an optional, set by the caller.
    const std::pair<const char*, int*> fields[] = {
        {kKeyExpiryDays, &config.ExpiryDays},
        {kKeyExpirySeconds, &config.ExpirySeconds},
        {kKeyForgetDays, &config.ForgetDays},
        {kKeyRecheckPaceMs, &config.RecheckPaceMs},
        {kKeyRecheckSeconds, &config.RecheckSeconds},
        {kKeyReplyTimeoutMs, &config.ReplyTimeoutMs},
        {kKeyResolveTimeoutMs, &config.ResolveTimeoutMs},
        {kKeyAnnouncementsPerHour, &config.AnnouncementsPerHour},
        {kKeyHostsPerSource, &config.HostsPerSource},
        {kKeyMaxKnownHosts, &config.MaxKnownHosts},
        {kKeyMaxPendingChecks, &config.MaxPendingChecks},
        {kKeyMaxBodyBytes, &config.MaxBodyBytes},
        {kKeyConnectionLimit, &config.ConnectionLimit},
        {kKeyPerIpConnectionLimit, &config.PerIpConnectionLimit},
        {kKeyConnectionTimeoutSeconds, &config.ConnectionTimeoutSeconds},
        {kKeyConnectionMemoryBytes, &config.ConnectionMemoryBytes},
        {kKeyHistoryWeeks, &config.HistoryWeeks},
    };
    for (const auto& [key, field] : fields) {
        if (SameName(name, key)) {
            return field;
        }
    }
    return nullptr;
}

QString Problem(const ListdKey& key, const QString& what) {
    return QString::fromLatin1(key.Name) + QStringLiteral(": ") + what;
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and its Name has
// the table's own spelling.
const ListdKey* FindListdKey(QByteArrayView name) {
    for (const ListdKey& key : kListdKeys) {
        if (SameName(name, key.Name)) {
            return &key;
        }
    }
    return nullptr;
}

bool ParseListenAddress(QByteArrayView text, QHostAddress& address, quint16& port) {
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0 || text.size() > 32) {
        return false;
    }
    const QHostAddress parsed(QString::fromLatin1(text.first(colon)));
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    const ListdKey portKey{"port", ListdKeyKind::Number, "", 0, 65535, ""};
    const std::optional<qint64> number = ParseNumber(text.sliced(colon + 1), portKey);
    if (!number) {
        return false;
    }
    // Both results are written only now, so a refused text leaves the caller's address and port
    // untouched.
    address = parsed;
    port = static_cast<quint16>(*number);
    return true;
}

QString SetListdValue(ListdConfig& config, QByteArrayView name, QByteArrayView value) {
    const ListdKey* key = FindListdKey(name);
    if (key == nullptr) {
        // The name comes straight from the file, so the message quotes at most its first 40
        // characters.
        return QStringLiteral("unknown key \"%1\"")
            .arg(QString::fromLatin1(name.first(std::min<qsizetype>(name.size(), 40))));
    }
    const QByteArrayView keyName(key->Name);
    // An exact comparison is enough from here on: keyName is the table's spelling, whatever case
    // the caller used.
    if (keyName == kKeyListen) {
        if (!ParseListenAddress(value, config.ListenAddress, config.ListenPort)) {
            return Problem(*key, QStringLiteral("not an IPv4 ADDRESS:PORT"));
        }
    } else if (keyName == kKeyData) {
        config.DataFolder = QString::fromUtf8(value);
    } else if (keyName == kKeyStaticFolder) {
        config.StaticFolder = QString::fromUtf8(value);
    } else if (keyName == kKeyBlocklist) {
        config.Blocklist = QString::fromUtf8(value).split(
            QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    } else if (keyName == kKeyAllowLoopback) {
        const std::optional<bool> flag = ParseFlag(value);
        if (!flag) {
            return Problem(*key, QStringLiteral("not true or false"));
        }
        config.AllowLoopback = *flag;
    } else {
        const std::optional<qint64> number = ParseNumber(value, *key);
        if (!number) {
            return Problem(
                *key, QStringLiteral("not a number from %1 to %2").arg(key->Min).arg(key->Max));
        }
        if (keyName == kKeyNewestVersion) {
            // The key's Max, 2147483647, is the largest qint32, so the cast loses nothing; the
            // other number keys have far lower bounds.
            config.NewestVersion = static_cast<qint32>(*number);
        } else if (int* field = NumberField(config, keyName)) {
            *field = static_cast<int>(*number);
        }
    }
    return {};
}

ListdConfig ReadListdConfig(QByteArrayView bytes, QStringList& problems) {
    ListdConfig config;
    const QByteArray text = DecodeIni(bytes).text;
    const IniText ini(text);
    for (const ListdKey& key : kListdKeys) {
        const std::optional<QByteArray> value = ini.Value(kListdSection, key.Name);
        if (!value) {
            continue;
        }
        const QString problem = SetListdValue(config, key.Name, WithoutInlineComment(*value));
        if (!problem.isEmpty()) {
            problems.append(problem);
        }
    }
    // A key of [listd] that is not in the table is most likely misspelt: say so.
    bool inSection = false;
    // The walk above asks only for names in the table and so cannot meet an unknown one. This one
    // reads the lines themselves.
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            const qsizetype end = line.lastIndexOf(']');
            // For "[listd]" end is 6 and the five characters after the bracket are compared. A
            // line without "]" gives -1 and ends the section.
            inSection = end > 0 && SameName(line.sliced(1, end - 1).trimmed(), kListdSection);
        } else if (inSection && !line.startsWith(';') && !line.startsWith('#') &&
                   line.contains('=')) {
            const QByteArray name = line.first(line.indexOf('=')).trimmed();
            if (FindListdKey(name) == nullptr) {
                // Called for its message alone: an unknown key returns before any field is
                // touched.
                problems.append(SetListdValue(config, name, {}));
            }
        }
    }
    return config;
}

QStringList MissingListdSettings(const ListdConfig& config) {
    QStringList missing;
    // The address stays null until ParseListenAddress() has succeeded. Port 0 is a valid choice
    // and therefore not reported as missing.
    if (config.ListenAddress.isNull()) {
        missing.append(QStringLiteral("no listen address (--listen ADDRESS:PORT)"));
    }
    if (config.DataFolder.isEmpty()) {
        missing.append(QStringLiteral("no data folder (--data FOLDER)"));
    }
    return missing;
}

qint64 ExpirySecondsOf(const ListdConfig& config) {
    // The default of 7 days gives 604800; expiry-seconds = 30 gives 30, whatever expiry-days says.
    return config.ExpirySeconds > 0 ? config.ExpirySeconds : qint64{config.ExpiryDays} * 86400;
}
