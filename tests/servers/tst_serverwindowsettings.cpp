// What the server window remembers in the settings file's "[servers]" section: read back as
// written, every other byte of the file and its encoding kept, values the window does not offer
// left at their defaults, and a place that no screen shows not used.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/inifile.h"
#include "core/settingskeys.h"
#include "servers/servertablemodel.h"
#include "servers/serverwindowsettings.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

ServerWindowSettings Changed() {
    ServerWindowSettings settings;
    settings.place = QRect(-1200, 40, 700, 500);
    settings.maximized = true;
    settings.chartSeconds = 30 * 86400;
    settings.chartsOfAll = true;
    settings.sortColumn = ServerTableModel::kLastSeen;
    settings.sortOrder = Qt::AscendingOrder;
    settings.filterText = QStringLiteral("Canyon = Küste; #2");
    settings.hasPlayers = true;
    settings.favouritesOnly = true;
    settings.seenWithin = 3600;
    return settings;
}

}  // namespace

class TestServerWindowSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Path() const { return dir_.filePath(QStringLiteral("qulnsettings.ini")); }

private slots:
    void init() { QFile::remove(Path()); }

    void defaultsWithoutAFile() {
        QCOMPARE(ReadServerWindowSettings(Path()), ServerWindowSettings{});
    }

    // Each key of the section, as the table names it, written with its comment on a line of its
    // own, reads back: the values the window wrote, and the table's defaults as the defaults.
    void everyKeyOfTheTableWithItsCommentReadsBack() {
        WriteServerWindowSettings(Path(), Changed());
        const IniText written(ReadAll(Path()));
        QByteArray commented = "[servers]\r\n";
        QByteArray defaults = "[servers]\r\n";
        for (const SettingKey* key : kServerWindowKeys) {
            const std::optional<QByteArray> value = written.Value(key->section, key->key);
            QVERIFY2(value.has_value(), key->key.data());
            commented += SettingKeyLines(*key, *value);
            defaults += SettingKeyLines(*key, SettingDefaultText(*key));
        }
        WriteAll(Path(), commented);
        QCOMPARE(ReadServerWindowSettings(Path()), Changed());
        WriteAll(Path(), defaults);
        QCOMPARE(ReadServerWindowSettings(Path()), ServerWindowSettings{});
        // The window writes no key the table leaves out: a new file holds the section's line and
        // one line per key of the table.
        QVERIFY(QFile::remove(Path()));
        WriteServerWindowSettings(Path(), Changed());
        QCOMPARE(ReadAll(Path()).count("\r\n"), qsizetype(kServerWindowKeys.size()) + 1);
    }

    // Round trips, over a file of another encoding with other sections.
    void roundTripKeepsTheRestOfTheFile_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("plain") << int(IniEncoding::Plain);
        QTest::newRow("UTF-8 with a mark") << int(IniEncoding::Utf8WithMark);
        QTest::newRow("UTF-16") << int(IniEncoding::Utf16Little);
    }

    void roundTripKeepsTheRestOfTheFile() {
        QFETCH(int, encoding);
        const QByteArray before =
            "[settings]\r\nautocheck=1\r\n; a comment\r\n\r\n[notify]\nenabled=1\n";
        WriteAll(Path(), EncodeIni(before, static_cast<IniEncoding>(encoding)));
        WriteServerWindowSettings(Path(), Changed());
        QCOMPARE(ReadServerWindowSettings(Path()), Changed());
        const IniBytes after = DecodeIni(ReadAll(Path()));
        QCOMPARE(int(after.encoding), encoding);
        QVERIFY(after.text.startsWith(before));
        QVERIFY(after.text.contains("[servers]\r\n"));
        // Written again with other values: the same section, changed in place.
        WriteServerWindowSettings(Path(), ServerWindowSettings{});
        QCOMPARE(ReadServerWindowSettings(Path()), ServerWindowSettings{});
        QCOMPARE(DecodeIni(ReadAll(Path())).text.count("[servers]"), 1);
    }

    // The filter text is kept as one line: a line break in it could forge other keys.
    void filterTextKeptOnOneLine() {
        ServerWindowSettings settings;
        settings.filterText = QStringLiteral("a\nmaximized=1\r\n[other]\tb") + QString(500, u'x');
        WriteServerWindowSettings(Path(), settings);
        const ServerWindowSettings read = ReadServerWindowSettings(Path());
        QVERIFY(!read.maximized);
        QVERIFY(read.filterText.startsWith(QStringLiteral("amaximized=1[other]b")));
        QCOMPARE(read.filterText.size(), kMaxKeptFilterChars);
        QVERIFY(!ReadAll(Path()).contains("[other]\r\n"));
    }

    void valuesTheWindowDoesNotOffer_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::newRow("unknown words") << QByteArray(
            "chartperiod=12\nchartsof=most\nsortcolumn=colour\nsortorder=up\nseenwithin=5\n"
            "maximized=perhaps\n");
        QTest::newRow("half a place") << QByteArray("x=10\ny=10\nwidth=300\n");
        QTest::newRow("empty place") << QByteArray("x=10\ny=10\nwidth=0\nheight=300\n");
        QTest::newRow("not numbers") << QByteArray("x=ten\ny=10\nwidth=300\nheight=200\n");
    }

    void valuesTheWindowDoesNotOffer() {
        QFETCH(QByteArray, section);
        WriteAll(Path(), "[servers]\n" + section);
        QCOMPARE(ReadServerWindowSettings(Path()), ServerWindowSettings{});
    }

    void placeOnScreen_data() {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("usable");
        QTest::newRow("on the first screen") << QRect(100, 100, 800, 600) << true;
        QTest::newRow("on the second screen") << QRect(2000, 100, 800, 600) << true;
        QTest::newRow("partly off, title bar reachable") << QRect(1800, 900, 800, 600) << true;
        QTest::newRow("right of every screen") << QRect(3000, 100, 800, 600) << false;
        QTest::newRow("below every screen") << QRect(100, 1300, 800, 600) << false;
        QTest::newRow("title bar above the screens") << QRect(100, -500, 800, 600) << false;
        QTest::newRow("a sliver only") << QRect(-790, 100, 800, 600) << false;
        QTest::newRow("where a screen was unplugged") << QRect(-1920, 0, 1000, 800) << false;
    }

    void placeOnScreen() {
        QFETCH(QRect, place);
        QFETCH(bool, usable);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1024, 768)};
        QCOMPARE(PlaceIsOnScreen(place, screens), usable);
    }

    // A first start opens beside the main window, never over it, and inside the screen.
    void placeBesideTheMainWindow_data() {
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("place");
        const QSize window(806, 468);
        QTest::newRow("room on the right")
            << QRect(20, 40, 424, 440) << window << QRect(QPoint(456, 40), window);
        QTest::newRow("room on the left only")
            << QRect(840, 100, 424, 440) << window << QRect(QPoint(22, 100), window);
        QTest::newRow("room below only")
            << QRect(300, 10, 424, 300) << QSize(1000, 400) << QRect(280, 322, 1000, 400);
        QTest::newRow("kept inside the screen's height")
            << QRect(20, 500, 424, 440) << window << QRect(QPoint(456, 332), window);
        QTest::newRow("narrowed into the room on the right")
            << QRect(20, 40, 424, 440) << QSize(962, 600) << QRect(456, 40, 824, 600);
        QTest::newRow("narrowed into the room on the left")
            << QRect(840, 40, 424, 440) << QSize(962, 600) << QRect(0, 40, 828, 600);
        QTest::newRow("no room anywhere: the far edge")
            << QRect(400, 100, 424, 440) << QSize(1000, 600) << QRect(280, 100, 1000, 600);
    }

    void placeBesideTheMainWindow() {
        QFETCH(QRect, mainFrame);
        QFETCH(QSize, size);
        QFETCH(QRect, place);
        const QRect screen(0, 0, 1280, 800);
        const QRect placed = PlaceBeside(size, mainFrame, screen, size.width() * 2 / 3);
        QCOMPARE(placed, place);
        QVERIFY(screen.contains(placed));
        // Beside it, not over it, wherever there was room.
        if (place.width() < 1000) {
            QVERIFY(!placed.intersects(mainFrame));
        }
    }
};

QTEST_GUILESS_MAIN(TestServerWindowSettings)
#include "tst_serverwindowsettings.moc"
