// The query datagram and the reading of replies.
#include <QTest>

#include "scan/query.h"

namespace {

// A reply-sized datagram with `bytes` written at `offset`.
QByteArray Datagram(qsizetype size, qsizetype offset = 0, const QByteArray& bytes = {}) {
    QByteArray datagram(size, '\0');
    datagram.replace(offset, bytes.size(), bytes);
    return datagram;
}

}  // namespace

class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void queryIsTheNineFixedBytes() {
        const QByteArray expected("\x02\x00\x00\x20\x00\x00\x00\x00\x00", 9);
        QCOMPARE(BuildQuery(), expected);
        QCOMPARE(BuildQuery(), BuildQuery());
        QVERIFY(IsQuery(expected));
        QVERIFY(!IsQuery(expected + '\0'));
        QVERIFY(!IsQuery(expected.left(8)));
    }

    void emptyDatagramIsNoReply() {
        QVERIFY(!ParseReply(QByteArray(), QStringLiteral("10.0.0.5"), 19400).has_value());
    }

    void fields_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");

        QByteArray full = Datagram(166);
        full.replace(61, 4, "Dogs");
        full.replace(93, 2, "DM");
        full.replace(125, 6, "Canyon");
        full[157] = 3;
        full[161] = 8;
        QTest::newRow("ordinary reply") << full << "Dogs"
                                        << "DM"
                                        << "Canyon" << 3 << 8;

        QByteArray counts = Datagram(162);
        counts[157] = 0x0A;
        counts[161] = 0x10;
        QTest::newRow("counts are single bytes") << counts << ""
                                                 << ""
                                                 << "" << 10 << 16;

        QByteArray high = Datagram(162);
        high[157] = char(0xFF);
        high[161] = char(0x80);
        QTest::newRow("counts are unsigned") << high << ""
                                             << ""
                                             << "" << 255 << 128;

        const QByteArray name32(32, 'N');
        QTest::newRow("name without NUL is all 32 bytes")
            << Datagram(166, 61, name32 + "MODE") << QString(name32) << "MODE"
            << "" << 0 << 0;
        QTest::newRow("name starting with NUL is empty")
            << Datagram(166, 61, QByteArray("\0abc", 4)) << ""
            << ""
            << "" << 0 << 0;
        QTest::newRow("text ends at its first NUL")
            << Datagram(166, 61, QByteArray("ab\0cd", 5)) << "ab"
            << ""
            << "" << 0 << 0;

        // Bytes 154..156 are not part of the level, even when they are not NUL.
        QTest::newRow("level is 29 bytes") << Datagram(166, 125, QByteArray(29, 'L') + "XYZ") << ""
                                           << "" << QString(29, 'L') << 0 << 0;

        QTest::newRow("spaces are kept") << Datagram(166, 61, " a b ") << " a b "
                                         << ""
                                         << "" << 0 << 0;
        QTest::newRow("single-byte text")
            << Datagram(166, 61, "Caf\xe9") << QStringLiteral("Caf\u00e9") << ""
            << "" << 0 << 0;

        // Shorter datagrams read the missing bytes as NUL and zero.
        QTest::newRow("one byte") << QByteArray("x") << ""
                                  << ""
                                  << "" << 0 << 0;
        QTest::newRow("cut inside the mode")
            << Datagram(100, 61, QByteArray(32, 'n') + "mo") << QString(32, 'n') << "mo"
            << "" << 0 << 0;
        QByteArray upToPlayers = Datagram(158, 125, "Lvl");
        upToPlayers[157] = 5;
        QTest::newRow("cut before the maximum") << upToPlayers << ""
                                                << ""
                                                << "Lvl" << 5 << 0;
        QTest::newRow("first 61 bytes are not read") << QByteArray(61, 'z') + Datagram(105) << ""
                                                     << ""
                                                     << "" << 0 << 0;
    }

    void fields() {
        QFETCH(QByteArray, datagram);
        const auto reply = ParseReply(datagram, QStringLiteral("10.0.0.5"), 19400);
        QVERIFY(reply.has_value());
        QCOMPARE(reply->Address, QStringLiteral("10.0.0.5"));
        QCOMPARE(reply->Port, quint16(19400));
        QTEST(reply->ServerName, "name");
        QTEST(reply->GameMode, "mode");
        QTEST(reply->Level, "level");
        QTEST(reply->Players, "players");
        QTEST(reply->MaxPlayers, "maxPlayers");
    }

    void builtReplyParsesBack() {
        const ReplyContent content{QStringLiteral("Dogs of War"), QStringLiteral("Team DM"),
                                   QStringLiteral("Canyon"), 3, 16};
        const QByteArray reply = BuildReply(content);
        QCOMPARE(reply.size(), kMaxReplySize);
        const auto parsed = ParseReply(reply, QStringLiteral("127.0.0.1"), 19400);
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->ServerName, content.ServerName);
        QCOMPARE(parsed->GameMode, content.GameMode);
        QCOMPARE(parsed->Level, content.Level);
        QCOMPARE(parsed->Players, 3);
        QCOMPARE(parsed->MaxPlayers, 16);
    }

    void builtReplyCutsLongTextsToTheirFields() {
        const ReplyContent content{QString(40, u'n'), QString(40, u'm'), QString(40, u'l'), 1, 2};
        const auto parsed = ParseReply(BuildReply(content), QStringLiteral("127.0.0.1"), 19400);
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->ServerName, QString(32, u'n'));
        QCOMPARE(parsed->GameMode, QString(32, u'm'));
        QCOMPARE(parsed->Level, QString(29, u'l'));
        QCOMPARE(parsed->Players, 1);
        QCOMPARE(parsed->MaxPlayers, 2);
    }
};

QTEST_APPLESS_MAIN(TestQuery)
#include "tst_query.moc"
