/*
 * Turns the stored hosts into the exact bytes to publish and can save them to disk. The Build
 * functions make the plain contents, WithGzipCopies adds the compressed copies, and
 * WriteStaticFolder writes the whole set. They share no state: the caller carries the bytes along
 * in a PublishedFiles, and has to make the gzip copies again after changing a plain text.
 */
#include "listd/publisher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

#include "core/ipv4.h"
#include "listd/gzipbytes.h"
#include "scan/query.h"

namespace {

QString TimeText(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QJsonArray HoursArray(const HoursOfWeek* hours) {
    QJsonArray array;
    for (std::size_t hour = 0; hour < 168; ++hour) {
        // A host without any record and an hour with a negative value both give null, so the array
        // keeps its 168 places and an index still tells the hour.
        if (hours == nullptr || (*hours)[hour] < 0) {
            array.append(QJsonValue(QJsonValue::Null));
        } else {
            // A mean of 2.36 becomes 23.6, is rounded to 24 and is written as 2.4.
            array.append(std::round((*hours)[hour] * 10.0) / 10.0);
        }
    }
    return array;
}

}  // namespace

QByteArray BuildListText(const std::vector<StoredHost>& listed) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(listed.size()) * 17);
    for (const StoredHost& host : listed) {
        if (host.Key.Port == kGameServerPort) {
            text += IPv4Text(host.Key.Address).toLatin1();
            text += "\r\n";
        }
    }
    return text;
}

QByteArray BuildUpdateText(qint32 newestVersion) {
    return QByteArray::number(newestVersion);
}

QByteArray BuildServersJson(const std::vector<StoredHost>& listed,
                            const std::map<HostKey, HoursOfWeek>& hours, qint64 now) {
    QJsonArray servers;
    for (const StoredHost& host : listed) {
        const auto found = hours.find(host.Key);
        servers.append(QJsonObject{
            {QStringLiteral("address"), IPv4Text(host.Key.Address)},
            {QStringLiteral("port"), host.Key.Port},
            {QStringLiteral("name"), host.Name},
            {QStringLiteral("mode"), host.Mode},
            {QStringLiteral("level"), host.Level},
            {QStringLiteral("players"), host.Players},
            {QStringLiteral("maxPlayers"), host.MaxPlayers},
            {QStringLiteral("firstSeen"), TimeText(host.FirstSeen)},
            {QStringLiteral("lastSeen"), TimeText(host.LastSeen)},
            {QStringLiteral("playersByHourOfWeek"),
             HoursArray(found == hours.end() ? nullptr : &found->second)},
        });
    }
    const QJsonObject root{{QStringLiteral("generated"), TimeText(now)},
                           {QStringLiteral("servers"), servers}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool SamePlainFiles(const PublishedFiles& a, const PublishedFiles& b) {
    // The gzip copies are left out because they follow from the plain files, so a new set can be
    // compared before it is compressed. The JSON holds its `generated` time, so sets built with a
    // different `now` differ.
    return a.ListText == b.ListText && a.UpdateText == b.UpdateText &&
           a.ServersJson == b.ServersJson;
}

PublishedFiles WithGzipCopies(PublishedFiles files) {
    files.ListTextGzip = GzipBytes(files.ListText);
    files.ServersJsonGzip = GzipBytes(files.ServersJson);
    return files;
}

QStringList WriteStaticFolder(const QString& folder, const PublishedFiles& files) {
    QStringList problems;
    if (!QDir().mkpath(folder)) {
        problems.append(QStringLiteral("cannot make the folder %1").arg(folder));
        return problems;
    }
    const std::pair<const char*, const QByteArray*> outputs[] = {
        {kListFileName, &files.ListText},
        {kUpdateFileName, &files.UpdateText},
        {kServersFileName, &files.ServersJson},
        {kListGzipFileName, &files.ListTextGzip},
        {kServersGzipFileName, &files.ServersJsonGzip},
    };
    for (const auto& [name, bytes] : outputs) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        // Only for a gzip copy does empty mean "not made"; an empty list.txt is a valid list
        // without hosts and is written as an empty file.
        if (bytes->isEmpty() && QByteArrayView(name).endsWith(".gz")) {
            if (QFile::exists(path) && !QFile::remove(path)) {
                problems.append(QStringLiteral("cannot remove the stale %1").arg(path));
            }
            continue;
        }
        QSaveFile file(path);
        // The tests run in this order so that commit, which puts the new file in place, is reached
        // only after a full write. On a failure the old file stays and the loop goes on with the
        // next name.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
            !file.commit()) {
            problems.append(
                QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
    return problems;
}
