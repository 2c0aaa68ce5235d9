// The query datagram and the reading of replies.
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "scan/query.h"

namespace {

// A reply-sized datagram with `bytes` written at `offset`.
QByteArray Datagram(qsizetype size, qsizetype offset = 0, const QByteArray& bytes = {}) {
    // The replacement covers as many bytes as it inserts, so the size stays as asked while offset
    // plus length fits in it; past that the array would grow. With the default empty bytes the
    // datagram is all NUL.
    QByteArray datagram(size, '\0');
    datagram.replace(offset, bytes.size(), bytes);
    return datagram;
}

}  // namespace

// Qt Test runs a slot once for each row built by the slot of the same name plus _data, so a table
// and its checks must keep matching names and columns. The rows rest on one layout: name at bytes
// 61 to 92, mode at 93 to 124, level at 125 to 153, players at 157 and maximum at 161.
class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void queryIsTheNineFixedBytes() {
        // The length is given because the bytes contain NUL; without it the array would end after
        // the first byte, 0x02.
        const QByteArray expected("\x02\x00\x00\x20\x00\x00\x00\x00\x00", 9);
        QCOMPARE(BuildQuery(), expected);
        QCOMPARE(BuildQuery(), BuildQuery());
        QVERIFY(IsQuery(expected));
        // The length has to match exactly: one extra NUL makes ten bytes and dropping the last
        // leaves eight, and neither counts as a query.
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

        // Through a signed char these bytes would come out as -1 and -128, so they have to be
        // widened as unsigned to give 255 and 128.
        QByteArray high = Datagram(162);
        high[157] = char(0xFF);
        high[161] = char(0x80);
        QTest::newRow("counts are unsigned") << high << ""
                                             << ""
                                             << "" << 255 << 128;

        // The 32 letters fill bytes 61 to 92 and MODE starts at 93 with no NUL between, so the
        // name must stop at its field width instead of running on into the mode.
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
        // The name takes bytes 61 to 92, "mo" sits at 93 and 94, and the datagram ends at 99,
        // inside the mode field. What arrived of the mode still counts.
        QTest::newRow("cut inside the mode")
            << Datagram(100, 61, QByteArray(32, 'n') + "mo") << QString(32, 'n') << "mo"
            << "" << 0 << 0;
        // Index 157 is the last of 158 bytes, so the players read 5 while the maximum, at 161, is
        // missing and reads 0.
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
        // Address and port are not in the datagram; the caller supplies them, and the reply has to
        // carry them unchanged.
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

    // Datagrams cut exactly at a count, read through a view of a longer buffer whose next bytes
    // are not NUL: a parser that read one byte past the end would see them.
    void countsAtTheEndOfAShortDatagram_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");
        // A length of n covers indexes 0 to n - 1, so 157 stops just before the players byte and
        // 158 just includes it; 161 and 162 do the same for the maximum.
        QTest::newRow("157 bytes: ends before the players") << 157 << 0 << 0;
        QTest::newRow("158 bytes: ends after the players") << 158 << 7 << 0;
        QTest::newRow("161 bytes: ends before the maximum") << 161 << 7 << 0;
        QTest::newRow("162 bytes: ends after the maximum") << 162 << 7 << 9;
    }

    void countsAtTheEndOfAShortDatagram() {
        QFETCH(int, length);
        // The counts stay in the buffer at every length, so a read past the view shows up as a
        // wrong number: at length 157 the players would be 7 instead of 0, and at 161 the maximum
        // would be 9 instead of 0.
        QByteArray buffer(kMaxReplySize, char(0x55));
        buffer[157] = 7;
        buffer[161] = 9;
        const auto reply =
            ParseReply(QByteArrayView(buffer).first(length), QStringLiteral("10.0.0.5"), 19400);
        QVERIFY(reply.has_value());
        QTEST(reply->Players, "players");
        QTEST(reply->MaxPlayers, "maxPlayers");
    }

    // Texts are read in Windows-1252, the ANSI code page of the game's machines (on Windows the
    // system's ANSI code page, which these rows assume to be 1252).
    void textsAreReadInTheGamesCodePage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("euro") << QByteArray("5\x80") << QStringLiteral("5\u20AC");
        QTest::newRow("ellipsis") << QByteArray("wait\x85") << QStringLiteral("wait\u2026");
        QTest::newRow("apostrophe") << QByteArray("Bob\x92s") << QStringLiteral("Bob\u2019s");
        QTest::newRow("en dash") << QByteArray("A \x96 B") << QStringLiteral("A \u2013 B");
        QTest::newRow("trade mark") << QByteArray("Ace\x99") << QStringLiteral("Ace\u2122");
        QTest::newRow("quotes") << QByteArray("\x93Hi\x94") << QStringLiteral("\u201CHi\u201D");
        QTest::newRow("S caron and Y diaeresis")
            << QByteArray("\x8A\x9F") << QStringLiteral("\u0160\u0178");
        QTest::newRow("Latin-1 above 0x9F")
            << QByteArray("\xA0\xE9\xFF") << QStringLiteral("\u00A0\u00E9\u00FF");
        // Windows-1252 assigns no character to these five bytes. Each becomes one U+FFFD, so the
        // text keeps its length of five and nothing is dropped.
        QTest::newRow("undefined bytes are marked")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << QString(5, QChar(0xFFFD));
        // Control characters stay for the display rules to show.
        QTest::newRow("C0 control and DEL stay")
            << QByteArray("a\tb\x7F") << QStringLiteral("a\tb\x7F");
    }

    void textsAreReadInTheGamesCodePage() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
#ifdef Q_OS_WIN
        // The expected texts hold only for code page 1252; under another one the same bytes stand
        // for other characters, so the row is skipped rather than failed.
        if (GetACP() != 1252) {
            QSKIP("the system's ANSI code page is not Windows-1252");
        }
#endif
        // The same bytes in each of the three text fields.
        QByteArray datagram(kMaxReplySize, '\0');
        // The longest row has five bytes, which fits even the 29-byte level, so a NUL follows in
        // each field and ends the text there.
        datagram.replace(61, bytes.size(), bytes);
        datagram.replace(93, bytes.size(), bytes);
        datagram.replace(125, bytes.size(), bytes);
        const auto reply = ParseReply(datagram, QStringLiteral("10.0.0.5"), 19400);
        QVERIFY(reply.has_value());
        QCOMPARE(reply->ServerName, text);
        QCOMPARE(reply->GameMode, text);
        QCOMPARE(reply->Level, text);
        // A stand-in server writes the same bytes back, unless the text holds a placeholder.
        if (!text.contains(QChar(0xFFFD))) {
            // The whole datagram is compared, so the bytes outside the texts must be zero too, as
            // both counts are. U+FFFD is left out because five different bytes map to it and the
            // original cannot be recovered.
            QCOMPARE(BuildReply({text, text, text, 0, 0}), datagram);
        }
    }

    void aCharacterTheCodePageLacksIsSentAsAQuestionMark() {
#ifdef Q_OS_WIN
        if (GetACP() != 1252) {
            QSKIP("the system's ANSI code page is not Windows-1252");
        }
#endif
        // Omega is not in Windows-1252 and becomes a question mark, while the euro sign has a
        // place there, 0x80. The fourth byte compared is the NUL after the text.
        const QByteArray reply = BuildReply({QStringLiteral("\u03A9 \u20AC"), {}, {}, 0, 0});
        QCOMPARE(reply.mid(61, 4), QByteArray("? \x80\0", 4));
    }

    void builtReplyParsesBack() {
        const ReplyContent content{QStringLiteral("Dogs\u2019 War \u2013 5\u20AC"),
                                   QStringLiteral("Team DM\u2122"), QStringLiteral("Canyon\u2026"),
                                   3, 16};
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
        // Uncut, the 40 letters of the level would run from byte 125 to 164 and overwrite both
        // counts, so reading back 1 and 2 shows that the cut came before byte 157. Likewise a mode
        // made only of m shows that the name did not spill past byte 92.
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
