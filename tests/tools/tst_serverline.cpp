// zerv-query's line per server: the bytes written, for plain texts and for texts with something to
// escape or beyond ASCII (UTF-8), and for texts too long for the line's own buffer.
#include <QTest>

#include "tools/serverline.h"

namespace {

ServerReply Reply(const QString& name, const QString& mode, const QString& level) {
    ServerReply reply;
    reply.Address = QStringLiteral("127.63.0.1");
    reply.ServerName = name;
    reply.GameMode = mode;
    reply.Level = level;
    reply.Players = 3;
    reply.MaxPlayers = 255;
    return reply;
}

}  // namespace

class TestServerLine : public QObject {
    Q_OBJECT

private slots:
    void line_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("level");
        QTest::addColumn<qint64>("pingMs");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("plain") << QStringLiteral("Bench") << QStringLiteral("DM")
                               << QStringLiteral("Canyon") << qint64(12)
                               << QByteArray("127.63.0.1\tBench\tDM\tCanyon\t3/255\t12 ms\n");
        // Empty texts keep their tabs: four in a row between address and players, five in the
        // whole line, so a reader splitting on tabs still finds six fields.
        QTest::newRow("empty texts") << QString() << QString() << QString() << qint64(0)
                                     << QByteArray("127.63.0.1\t\t\t\t3/255\t0 ms\n");
        // Filling a template with one QString::arg call after another would replace the %1 inside
        // the name by a later field.
        QTest::newRow("a placeholder stays text")
            << QStringLiteral("%1 %2") << QStringLiteral("DM") << QStringLiteral("x") << qint64(7)
            << QByteArray("127.63.0.1\t%1 %2\tDM\tx\t3/255\t7 ms\n");
        // The backslash is doubled too; otherwise a name holding a backslash and a "t" would look
        // the same as one holding a tab.
        QTest::newRow("controls escaped")
            << QStringLiteral("a\tb\nc\rd\x1b[2J") << QStringLiteral("back\\slash")
            << QString(QChar(0x7F)) << qint64(1000)
            << QByteArray(
                   "127.63.0.1\ta\\tb\\nc\\rd\\x1b[2J\tback\\\\slash\t\\x7f\t3/255\t1000 ms\n");
        // U+0085 is a C1 control and comes out as the four characters \x85, while U+FFFD is an
        // ordinary character here and keeps its three UTF-8 bytes.
        QTest::newRow("beyond ASCII in UTF-8")
            << QStringLiteral("Caf\u00e9 \u20ac") << QString(QChar(0x85))
            << QStringLiteral("\uFFFD") << qint64(5)
            << QByteArray(
                   "127.63.0.1\tCaf\xc3\xa9 \xe2\x82\xac\t\\x85\t\xef\xbf\xbd\t3/255\t5 ms\n");
        // With 300 letters the name alone makes the line longer than 300 bytes; nothing of it may
        // be cut.
        const QString longName(300, u'n');
        QTest::newRow("longer than a line's buffer")
            << longName << QStringLiteral("DM") << QStringLiteral("L") << qint64(9)
            << "127.63.0.1\t" + longName.toLatin1() + "\tDM\tL\t3/255\t9 ms\n";
    }

    // Each line is appended after what the buffer holds, whole, with its line end.
    void line() {
        QFETCH(QString, name);
        QFETCH(QString, mode);
        QFETCH(QString, level);
        QFETCH(qint64, pingMs);
        QFETCH(QByteArray, expected);
        // Text already in the buffer shows an append that clears or overwrites it.
        QByteArray out("before\n");
        AppendServerLine(out, Reply(name, mode, level), pingMs);
        QCOMPARE(out, "before\n" + expected);
    }
};

QTEST_GUILESS_MAIN(TestServerLine)
#include "tst_serverline.moc"
