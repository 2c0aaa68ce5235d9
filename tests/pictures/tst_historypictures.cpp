// The history's pictures as a player sees them, painted offscreen into images: everything inside
// the frame, a legend for exactly the lines drawn, a line that breaks where no pass asked, a
// period's whole time span with a lone step still visible, names cut before addresses, and the
// hour-of-week grid's scale and tooltips.
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "pictures/historypictures.h"
#include "pictures/hourofweek.h"

namespace {

constexpr qint64 kNow = 1742996231;  // 2025-03-26 13:37:11 UTC
constexpr qint64 kDay = 86400;
constexpr qint64 kStep = 300;

// A coloured pixel: the servers' lines are; text, grid and background (grey) are not.
bool Coloured(QRgb pixel) {
    return QColor(pixel).hsvSaturation() > 80 && QColor(pixel).value() > 60;
}

// `servers` servers over the last `steps` steps of a day (a step of 5 minutes each), server i
// with i + 1 players; `skip` steps (counted from the first) have no pass. The first step begins
// before the period, as the history's steps begin at whole multiples of the step.
PlayersOverTime Series(int servers, int steps, const QSet<int>& skip = {}) {
    PlayersOverTime series;
    series.to = kNow;
    series.from = kNow - kDay;
    series.step = kStep;
    const qint64 first = (kNow - (steps - 1) * kStep) / kStep * kStep;
    for (int s = 0; s < servers; ++s) {
        ServerSeries server;
        server.address = 0x0A140000U + quint32(s + 1);
        server.name = QStringLiteral("Server %1").arg(s + 1);
        series.servers.push_back(server);
    }
    for (int i = 0; i < steps; ++i) {
        if (skip.contains(i)) {
            continue;
        }
        const qint64 time = first + i * kStep;
        double total = 0;
        for (int s = 0; s < servers; ++s) {
            series.servers[std::size_t(s)].points.push_back({time, double(s + 1)});
            total += s + 1;
        }
        series.total.push_back({time, total});
    }
    return series;
}

QImage Paint(const PlayersOverTime& series, QSize size, const QString& subject = {}) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintPlayersOverTime(painter, size, series, subject);
    painter.end();
    return image;
}

// The x of `time` on the layout's frame.
double XOf(const PlayersPictureLayout& layout, qint64 time) {
    return layout.plot.left() + layout.plot.width() * double(time - layout.time.from) /
                                    double(layout.time.to - layout.time.from);
}

bool ColouredInColumn(const QImage& image, const QRectF& plot, int x) {
    for (int y = int(plot.top()) + 2; y < int(plot.bottom()) - 1; ++y) {
        if (Coloured(image.pixel(x, y))) {
            return true;
        }
    }
    return false;
}

}  // namespace

class TestHistoryPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void legendHoldsWhatIsDrawn_data() {
        QTest::addColumn<int>("servers");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("names");  // the legend's lines, the total last
        QTest::addColumn<bool>("more");          // a note of servers in the total only
        QTest::newRow("one server: its line alone")
            << 1 << QStringLiteral("Server 1 (10.20.0.1)") << QStringList{"Server 1"} << false;
        QTest::newRow("three servers and the total")
            << 3 << QString() << QStringList{"Server 3", "Server 2", "Server 1", "All servers"}
            << false;
        QTest::newRow("the busiest eight of twelve")
            << 12 << QString()
            << QStringList{"Server 12", "Server 11", "Server 10", "Server 9",   "Server 8",
                           "Server 7",  "Server 6",  "Server 5",  "All servers"}
            << true;
        QTest::newRow("a server without sightings") << 0 << QStringLiteral("Charlie (10.20.0.3)")
                                                    << QStringList{"Charlie (10.20.0.3)"} << false;
    }

    void legendHoldsWhatIsDrawn() {
        QFETCH(int, servers);
        QFETCH(QString, subject);
        QFETCH(QStringList, names);
        QFETCH(bool, more);
        const PlayersOverTime series = Series(servers, 24);
        const QSize size = kPlayersPictureSize;
        const PlayersPictureLayout layout = LayOutPlayersOverTime(size, series, subject);
        QStringList drawn;
        for (const PictureLine& line : layout.lines) {
            drawn << line.name;
        }
        QCOMPARE(drawn, names);
        QCOMPARE(!layout.notDrawn.isEmpty(), more);

        // Every coloured line in the frame is one of the legend's (by its hue, which the
        // lines' smoothing keeps), and each of the legend's colours is drawn in the frame.
        const QImage image = Paint(series, size, subject);
        QList<int> legendHues;
        for (const PictureLine& line : layout.lines) {
            if (line.colour.isValid()) {
                legendHues << line.colour.hsvHue();
            }
        }
        QSet<int> seen;
        const QRect plot = layout.plot.toAlignedRect();
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            for (int x = plot.left(); x <= plot.right(); ++x) {
                if (!Coloured(image.pixel(x, y))) {
                    continue;
                }
                const int hue = QColor(image.pixel(x, y)).hsvHue();
                const auto near = std::find_if(legendHues.begin(), legendHues.end(), [&](int h) {
                    return std::min(std::abs(h - hue), 360 - std::abs(h - hue)) <= 4;
                });
                QVERIFY2(near != legendHues.end(),
                         qPrintable(QStringLiteral("hue %1 at %2,%3").arg(hue).arg(x).arg(y)));
                seen.insert(*near);
            }
        }
        QCOMPARE(seen.size(), QSet<int>(legendHues.begin(), legendHues.end()).size());
    }

    void nothingOutsideTheFrame() {
        // Twelve coloured lines whose first step begins before the period.
        PlayersOverTime series = Series(12, 200);
        series.from = series.total.front().time + kStep / 2;
        const QSize size = kPlayersPictureSize;
        const PlayersPictureLayout layout = LayOutPlayersOverTime(size, series);
        const QImage image = Paint(series, size);
        // Outside the frame (and its pen) only the legend's swatches are coloured.
        const QRectF frame = layout.plot.adjusted(-1, -1, 1, 1);
        const QRectF legend = layout.legend.adjusted(-1, -1, 1, 1);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (!frame.contains(QPointF(x, y)) && !legend.contains(QPointF(x, y))) {
                    QVERIFY2(!Coloured(image.pixel(x, y)),
                             qPrintable(QStringLiteral("coloured at %1,%2").arg(x).arg(y)));
                }
            }
        }
        // And the lines are drawn, up to the frame's left edge.
        QVERIFY(ColouredInColumn(image, layout.plot, int(layout.plot.left()) + 2));
    }

    void lineBreaksWhereNoPassAsked() {
        // Steps 40 to 79 of 120 have no pass: Quellin was not running.
        QSet<int> off;
        for (int i = 40; i < 80; ++i) {
            off.insert(i);
        }
        const PlayersOverTime series = Series(2, 120, off);
        const PlayersPictureLayout layout = LayOutPlayersOverTime(kPlayersPictureSize, series);
        const QImage image = Paint(series, kPlayersPictureSize);
        const qint64 first = series.total.front().time;
        const int gap = int(XOf(layout, first + 60 * kStep));
        const int before = int(XOf(layout, first + 20 * kStep));
        const int after = int(XOf(layout, first + 100 * kStep));
        QVERIFY(ColouredInColumn(image, layout.plot, before));
        QVERIFY(ColouredInColumn(image, layout.plot, after));
        QVERIFY(!ColouredInColumn(image, layout.plot, gap));
    }

    void wholePeriodWithALoneStep() {
        // Thirty days of which only the last hour has a pass: one step of two hours.
        PlayersOverTime series;
        series.to = kNow;
        series.from = kNow - 30 * kDay;
        series.step = 7200;
        const qint64 at = kNow / 7200 * 7200;
        series.total.push_back({at, 12});
        for (int s = 0; s < 2; ++s) {
            series.servers.push_back({quint32(s + 1), QStringLiteral("S%1").arg(s), {{at, 6}}});
        }
        const PlayersPictureLayout layout = LayOutPlayersOverTime(kPlayersPictureSize, series);
        QCOMPARE(layout.time.from, series.from);
        QCOMPARE(layout.time.to, series.to);
        QVERIFY2(layout.title.contains(QStringLiteral("since")), qPrintable(layout.title));
        QVERIFY(layout.players.maximum >= 12);
        // The lone step is drawn, as a dot at the frame's right end.
        const QImage image = Paint(series, kPlayersPictureSize);
        QVERIFY(ColouredInColumn(image, layout.plot, int(XOf(layout, at))));
    }

    void legendKeepsTheAddress_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("width");
        QTest::newRow("long name, narrow") << QString(40, u'W') << 150.0;
        QTest::newRow("short name") << QStringLiteral("Alpha") << 300.0;
        QTest::newRow("no room for the name") << QStringLiteral("Alpha") << 10.0;
    }

    void legendKeepsTheAddress() {
        QFETCH(QString, name);
        QFETCH(double, width);
        const QFontMetricsF metrics{QFont()};
        const PictureLine line{0, name, QStringLiteral("10.20.0.3"), Qt::red};
        const QString text = LegendEntryText(line, metrics, width);
        QVERIFY2(text.endsWith(QStringLiteral(" (10.20.0.3)")), qPrintable(text));
        if (metrics.horizontalAdvance(name + QStringLiteral(" (10.20.0.3)")) <= width) {
            QCOMPARE(text, name + QStringLiteral(" (10.20.0.3)"));
        } else if (width > metrics.horizontalAdvance(QStringLiteral(" (10.20.0.3)"))) {
            QVERIFY(metrics.horizontalAdvance(text) <= width + 1);
        }
    }

    void hourOfWeekCells_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::newRow("Monday 00") << 0 << 0;
        QTest::newRow("Tuesday 20") << 1 << 20;
        QTest::newRow("Sunday 23") << 6 << 23;
    }

    void hourOfWeekCells() {
        QFETCH(int, day);
        QFETCH(int, hour);
        const QSize size = kHourOfWeekPictureSize;
        const HourOfWeekLayout layout = LayOutHourOfWeek(size);
        const QPointF centre(layout.grid.left() + (hour + 0.5) * layout.grid.width() / 24,
                             layout.grid.top() + (day + 0.5) * layout.grid.height() / 7);
        QCOMPARE(HourOfWeekAt(size, centre), std::optional<int>(day * 24 + hour));
        QCOMPARE(HourOfWeekAt(size, QPointF(layout.grid.left() - 2, centre.y())),
                 std::optional<int>());
        // The scale lies below the grid, on the picture.
        QVERIFY(layout.scale.top() > layout.grid.bottom());
        QVERIFY(QRectF(QPointF(0, 0), size).contains(layout.scale));
    }

    void hourOfWeekTip() {
        HourOfWeekMap map;
        map.players[24 + 20] = 3.44;
        map.hoursCounted[24 + 20] = 2;
        QCOMPARE(HourOfWeekName(24 + 20), QStringLiteral("Tue 20:00\u201321:00"));
        QCOMPARE(HourOfWeekName(6 * 24 + 23), QStringLiteral("Sun 23:00\u201300:00"));
        QCOMPARE(HourOfWeekTip(map, 24 + 20),
                 QStringLiteral("Tue 20:00\u201321:00: 3.4 players (mean)"));
        QCOMPARE(HourOfWeekTip(map, 0), QStringLiteral("Mon 00:00\u201301:00: no pass"));
    }

    void hourOfWeekScaleShowsTheBusiestColour() {
        HourOfWeekMap map;
        map.players[30] = 4;
        map.hoursCounted[30] = 1;
        const QSize size = kHourOfWeekPictureSize;
        QImage image(size, QImage::Format_ARGB32);
        QPainter painter(&image);
        PaintHourOfWeek(painter, size, map);
        painter.end();
        const HourOfWeekLayout layout = LayOutHourOfWeek(size);
        // The busiest cell's colour appears in the scale too.
        const QRectF& grid = layout.grid;
        // Near the cell's corner, beside its number.
        const QRgb busiest = image.pixel(int(grid.left() + 6.15 * grid.width() / 24),
                                         int(grid.top() + 1.15 * grid.height() / 7));
        QVERIFY(Coloured(busiest));
        bool found = false;
        const QRect scale = layout.scale.toAlignedRect();
        for (int y = scale.top(); y <= scale.bottom() && !found; ++y) {
            for (int x = scale.left(); x <= scale.right() && !found; ++x) {
                found = image.pixel(x, y) == busiest;
            }
        }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestHistoryPictures)
#include "tst_historypictures.moc"
