// The published files, read by the client's own parsers; servers.json read back as JSON.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/ipv4.h"
#include "gunzip.h"
#include "listd/publisher.h"
#include "sources/endpoints.h"
#include "sources/version.h"

namespace {

// Dereferences the parse result unchecked, so `address` must be a valid IPv4 literal. The two
// times are seconds since 1970: 1000 is 00:16:40, which the JSON test expects as firstSeen.
StoredHost Host(const char* address, quint16 port, const QString& name = QStringLiteral("n")) {
    StoredHost host;
    host.Key = HostKey{*ParseIPv4(QString::fromLatin1(address)), port};
    host.Name = name;
    host.FirstSeen = 1000;
    host.LastSeen = 2000;
    return host;
}

}  // namespace

// Checks what the Build functions and WriteStaticFolder produce without a running daemon: what is
// built is handed to a reader and compared with what went in, so writer and reader have to change
// together.
class TestPublisher : public QObject {
    Q_OBJECT

private slots:
    void theClientReadsTheList() {
        const std::vector<StoredHost> listed{Host("203.1.113.9", 19400), Host("8.8.4.4", 19401),
                                             Host("1.2.3.4", 19400)};
        const QByteArray text = BuildListText(listed);
        QCOMPARE(text, QByteArray("203.1.113.9\r\n1.2.3.4\r\n"));
        // The client's own reader: one host a line, in order; a host on another port is left
        // out, as the client's host lines carry none.
        QCOMPARE(OnlineListLines(text),
                 (QStringList{QStringLiteral("203.1.113.9"), QStringLiteral("1.2.3.4")}));
        // No hosts means zero bytes, not a lone line break, and the reader makes no lines of it
        // rather than one blank line.
        QCOMPARE(BuildListText({}), QByteArray());
        QCOMPARE(OnlineListLines(BuildListText({})), QStringList());
    }

    void theClientReadsTheVersion_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("this one") << int(ProgramVersion);
        QTest::newRow("newer") << 104;
        QTest::newRow("zero") << 0;
        // The largest 32-bit int, so neither the writing nor the parsing may overflow or go
        // through a narrower type.
        QTest::newRow("largest") << 2147483647;
    }

    void theClientReadsTheVersion() {
        QFETCH(int, version);
        QCOMPARE(ParseVersionNumber(BuildUpdateText(version)), version);
    }

    void serversJsonEscapesEveryText() {
        const QString hostile = QStringLiteral("\"},{\"x\":\\u0000\r\n\x01<script>");
        StoredHost host = Host("203.1.113.9", 19400, hostile);
        host.Mode = QStringLiteral("]}");
        host.Players = 3;
        host.MaxPlayers = 8;
        HoursOfWeek week;
        // -1 stands for an hour without a figure and must come out as null, so that it differs
        // from an hour with 0 players.
        week.fill(-1);
        // Averages are written with one decimal: 2.25 is read back as 2.3.
        week[0] = 2.25;
        week[167] = 7;
        const QByteArray json =
            BuildServersJson({host, Host("8.8.4.4", 2000)}, {{host.Key, week}}, 3000);
        QJsonParseError error{};
        // The time 3000 passed above is 50 minutes after the epoch, hence 00:50:00Z for
        // "generated".
        const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(root.value(QStringLiteral("generated")).toString(),
                 QStringLiteral("1970-01-01T00:50:00Z"));
        const QJsonArray servers = root.value(QStringLiteral("servers")).toArray();
        QCOMPARE(servers.size(), 2);
        const QJsonObject first = servers.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("name")).toString(), hostile);
        QCOMPARE(first.value(QStringLiteral("mode")).toString(), QStringLiteral("]}"));
        QCOMPARE(first.value(QStringLiteral("address")).toString(), QStringLiteral("203.1.113.9"));
        QCOMPARE(first.value(QStringLiteral("port")).toInt(), 19400);
        QCOMPARE(first.value(QStringLiteral("players")).toInt(), 3);
        QCOMPARE(first.value(QStringLiteral("maxPlayers")).toInt(), 8);
        QCOMPARE(first.value(QStringLiteral("firstSeen")).toString(),
                 QStringLiteral("1970-01-01T00:16:40Z"));
        const QJsonArray hours = first.value(QStringLiteral("playersByHourOfWeek")).toArray();
        QCOMPARE(hours.size(), 168);
        QCOMPARE(hours.at(0).toDouble(), 2.3);
        QVERIFY(hours.at(1).isNull());
        QCOMPARE(hours.at(167).toDouble(), 7.0);
        const QJsonObject second = servers.at(1).toObject();
        QCOMPARE(second.value(QStringLiteral("port")).toInt(), 2000);
        // This host has no entry in the map of hours, yet its array has the full 168 places (7 *
        // 24), so a reader can index it without asking first.
        QCOMPARE(second.value(QStringLiteral("playersByHourOfWeek")).toArray().size(), 168);
        // Looks at the raw bytes, as the parsed values do not tell how they were written: the
        // carriage return and the 0x01 in the name may stand there only as escapes.
        QVERIFY(!json.contains('\r'));
        QVERIFY(!json.contains('\x01'));
    }

    void theFolderGetsTheSameBytes() {
        QTemporaryDir dir;
        // Neither "out" nor "static" exists yet, so the first write has to create both levels.
        const QString folder = dir.filePath(QStringLiteral("out/static"));
        const auto bytes = [&](const char* name) {
            QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
            // A marker instead of empty bytes, because an empty list.txt is a valid result further
            // down and must not pass for a missing file.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        };
        PublishedFiles first;
        first.ListText = "1.2.3.4\r\n";
        first.UpdateText = "104";
        first.ServersJson = "{}";
        QVERIFY(WriteStaticFolder(folder, first).isEmpty());
        // ListText stays empty here, so the file written before has to be replaced by one of zero
        // bytes, and its gzip copy must still be a stream that inflates to nothing.
        PublishedFiles second;
        second.UpdateText = "105";
        second.ServersJson = "{\"servers\":[" + QByteArray(100000, ' ') + "]}";
        second = WithGzipCopies(second);
        QVERIFY(WriteStaticFolder(folder, second).isEmpty());
        QCOMPARE(bytes(kListFileName), second.ListText);
        QCOMPARE(bytes(kUpdateFileName), second.UpdateText);
        QCOMPARE(bytes(kServersFileName), second.ServersJson);
        // The gzip copies beside them: the bytes served, inflating to the plain files.
        QCOMPARE(bytes(kListGzipFileName), second.ListTextGzip);
        QCOMPARE(bytes(kServersGzipFileName), second.ServersJsonGzip);
        QCOMPARE(Gunzip(second.ListTextGzip), QByteArray());
        QCOMPARE(Gunzip(second.ServersJsonGzip), second.ServersJson);
        QVERIFY(second.ServersJsonGzip.size() < second.ServersJson.size() / 10);
        // Three plain files and two gzip copies. Hidden files are counted too, so a temporary file
        // left behind would show.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
        // Files without gzip copies: the old copies go rather than stand beside other bytes.
        QVERIFY(WriteStaticFolder(folder, first).isEmpty());
        QCOMPARE(bytes(kServersFileName), first.ServersJson);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void aFolderThatCannotBeWrittenIsAProblem() {
        QTemporaryDir dir;
        // A plain file stands where a folder is needed, so "/sub" cannot be created below it.
        // Unlike a folder without write permission, this also stops a test run as root.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(WriteStaticFolder(blocker.fileName() + QStringLiteral("/sub"), {}).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPublisher)
#include "tst_publisher.moc"
