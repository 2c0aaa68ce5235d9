// The server window on a history written by the history's own writer: the table, sorting, copy,
// favourites stored in the database, the selection across a new pass, the charts, the status
// line, what it remembers between runs, and a later start handing over to it.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <numeric>

#include "app/singleinstance.h"
#include "core/ipv4.h"
#include "history/historyreader.h"
#include "history/historywriter.h"
#include "history/passrecord.h"
#include "servers/servertablemodel.h"
#include "servers/serverwindow.h"
#include "servers/serverwindowinstance.h"
#include "servers/serverwindowsettings.h"
#include "servers/settingsdialog.h"
#include "tests/servers/demohistory.h"

#if QUELLIN_HAVE_QT_CHARTS
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>

#include "servers/serverscharts.h"
#else
#include <QImage>

#include "servers/picturechartview.h"
#endif

namespace {

constexpr int kPollMs = 100;
constexpr int kWaitMs = 10000;

// The hour before the current one began, so the passes of a test fall in whole past hours.
qint64 HourAgo() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return now - now % 3600 - 3600;
}

QString Address(int last) {
    return IPv4Text(DemoSighting(last, {}, 0).server.address);
}

// Three passes an hour apart: Alpha busy, "bravo" quiet, Charlie with some players.
void WriteThreePasses(const QString& path) {
    for (int k = 2; k >= 0; --k) {
        WritePass(path, HourAgo() - k * 3600,
                  {DemoSighting(1, QStringLiteral("Alpha"), 6, 20),
                   DemoSighting(2, QStringLiteral("bravo"), 0, 90),
                   DemoSighting(3, QStringLiteral("Charlie"), 3 - k, 50)});
    }
}

QList<QString> ColumnTexts(const QTableView& table, int column) {
    QList<QString> texts;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        texts << table.model()->index(row, column).data().toString();
    }
    return texts;
}

}  // namespace

class TestServerWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    // The time the window reads the history at; nothing: the clock.
    std::optional<qint64> now_;

    // The test's own settings file, so the window never reads or writes the user's.
    QString SettingsPath() const { return dir_->filePath(QStringLiteral("qulnsettings.ini")); }

    // A window on the test's database, its servers read.
    std::unique_ptr<ServerWindow> OpenWindow(std::optional<quint32> select = std::nullopt) {
        ServerWindowOptions options;
        options.databasePath = path_;
        options.pollMs = kPollMs;
        options.selectServer = select;
        options.settingsPath = SettingsPath();
        // The history read a minute or two after its latest pass, while it is news.
        if (now_) {
            options.now = [now = *now_] { return now; };
        }
        auto window = std::make_unique<ServerWindow>(options);
        QSignalSpy shown(window.get(), &ServerWindow::serversShown);
        window->show();
        // Keys reach the window's shortcuts only while it is active; a display without a window
        // manager activates nothing by itself.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            qWarning("the window never became active");
            return nullptr;
        }
        if (shown.isEmpty() && !shown.wait(kWaitMs)) {
            qWarning("the window never showed the servers");
            return nullptr;
        }
        return window;
    }

    static QTableView* Table(ServerWindow& window) {
        return window.findChild<QTableView*>(QStringLiteral("serverTable"));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("history.sqlite"));
        now_ = HourAgo() + 120;
        WriteThreePasses(path_);
    }

    void cleanup() { dir_.reset(); }

    void tableFilledFromTheHistory() {
        const auto window = OpenWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quellin Servers"));
        QTableView* table = Table(*window);
        QCOMPARE(table->model()->rowCount(), 3);
        // Sorted by players at first, most first.
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName),
                 (QList<QString>{QStringLiteral("Alpha"), QStringLiteral("Charlie"),
                                 QStringLiteral("bravo")}));
        QCOMPARE(
            ColumnTexts(*table, ServerTableModel::kPlayers),
            (QList<QString>{QStringLiteral("6/8"), QStringLiteral("3/8"), QStringLiteral("0/8")}));
        QCOMPARE(table->model()->index(0, ServerTableModel::kAddress).data().toString(),
                 Address(1));
        QCOMPARE(table->model()->index(0, ServerTableModel::kPing).data().toString(),
                 QStringLiteral("20 ms"));
        QCOMPARE(table->model()->index(0, ServerTableModel::kFirstSeen).data().toString(),
                 ShownTime(HourAgo() - 2 * 3600));
        QCOMPARE(table->model()->index(0, ServerTableModel::kLastSeen).data().toString(),
                 ShownTime(HourAgo()));
    }

    void sortingByHeader_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<QString>>("ascending");
        QTest::newRow("name") << int(ServerTableModel::kName)
                              << QList<QString>{QStringLiteral("Alpha"), QStringLiteral("bravo"),
                                                QStringLiteral("Charlie")};
        QTest::newRow("players") << int(ServerTableModel::kPlayers)
                                 << QList<QString>{QStringLiteral("bravo"),
                                                   QStringLiteral("Charlie"),
                                                   QStringLiteral("Alpha")};
        QTest::newRow("ping") << int(ServerTableModel::kPing)
                              << QList<QString>{QStringLiteral("Alpha"), QStringLiteral("Charlie"),
                                                QStringLiteral("bravo")};
    }

    void sortingByHeader() {
        QFETCH(int, column);
        QFETCH(QList<QString>, ascending);
        const auto window = OpenWindow();
        QVERIFY(window);
        QTableView* table = Table(*window);
        QHeaderView* header = table->horizontalHeader();
        // A click on the header sorts; a second click turns the order round.
        const auto clickHeader = [&] {
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(x, header->height() / 2));
        };
        clickHeader();
        if (header->sortIndicatorOrder() != Qt::AscendingOrder) {
            clickHeader();
        }
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName), ascending);
        clickHeader();
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName), ascending);
    }

    void filtersFromTheControls() {
        const auto window = OpenWindow();
        QVERIFY(window);
        QTableView* table = Table(*window);
        auto* text = window->findChild<QLineEdit*>(QStringLiteral("filterText"));
        auto* players = window->findChild<QCheckBox*>(QStringLiteral("hasPlayers"));
        auto* favourites = window->findChild<QCheckBox*>(QStringLiteral("favouritesOnly"));
        auto* seen = window->findChild<QComboBox*>(QStringLiteral("seenWithin"));
        QVERIFY(text && players && favourites && seen);
        QTest::keyClicks(text, QStringLiteral("ARL"));
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName),
                 QList<QString>{QStringLiteral("Charlie")});
        text->clear();
        players->setChecked(true);
        QCOMPARE(table->model()->rowCount(), 2);
        players->setChecked(false);
        favourites->setChecked(true);
        QCOMPARE(table->model()->rowCount(), 0);
        favourites->setChecked(false);
        // Seen in the last hour: the last pass began an hour or more ago, so none.
        seen->setCurrentIndex(0);
        QCOMPARE(table->model()->rowCount(), 0);
        seen->setCurrentIndex(1);
        QCOMPARE(table->model()->rowCount(), 3);
        auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
        QVERIFY(status->text().contains(QStringLiteral("3 of 3")));
    }

    void copyAddress_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare address")
            << QKeySequence(QKeySequence::Copy) << QStringLiteral("copyAddress") << Address(3);
        QTest::newRow("address and name")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)
            << QStringLiteral("copyAddressAndName") << Address(3) + QStringLiteral(": Charlie");
    }

    void copyAddress() {
        QFETCH(QKeySequence, key);
        QFETCH(QString, actionName);
        QFETCH(QString, expected);
        const auto window = OpenWindow();
        QVERIFY(window);
        QTableView* table = Table(*window);
        QVERIFY(window->SelectAddress(DemoSighting(3, {}, 0).server.address));
        table->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keySequence(table, key);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        // The same from the right-click menu.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto* action = table->findChild<QAction*>(actionName);
        QVERIFY(action);
        QVERIFY(table->actions().contains(action));
        QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
        action->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void copiedNameIsOneLine() {
        WritePass(path_, HourAgo() + 60, {DemoSighting(1, QStringLiteral("a\nb"), 1)});
        const auto window = OpenWindow(DemoSighting(1, {}, 0).server.address);
        QVERIFY(window);
        window->CopyAddressAndName();
        QCOMPARE(QGuiApplication::clipboard()->text(), Address(1) + QStringLiteral(": a\u240Ab"));
    }

    void favouriteStoredInTheDatabase_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Space") << QKeySequence(Qt::Key_Space);
        QTest::newRow("Ctrl+D") << QKeySequence(Qt::CTRL | Qt::Key_D);
    }

    void favouriteStoredInTheDatabase() {
        QFETCH(QKeySequence, key);
        const quint32 bravo = DemoSighting(2, {}, 0).server.address;
        const auto window = OpenWindow(bravo);
        QVERIFY(window);
        QTableView* table = Table(*window);
        table->setFocus();
        QTest::keySequence(table, key);
        HistoryReader reader(path_);
        QTRY_COMPARE_WITH_TIMEOUT(reader.Favourites(), std::vector<quint32>{bravo}, kWaitMs);
        auto* favourites = window->findChild<QCheckBox*>(QStringLiteral("favouritesOnly"));
        favourites->setChecked(true);
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName),
                 QList<QString>{QStringLiteral("bravo")});
        // Again: the mark goes.
        QTest::keySequence(table, key);
        QTRY_VERIFY_WITH_TIMEOUT(reader.Favourites().empty(), kWaitMs);
    }

    void favouriteByClickOnTheStar() {
        const auto window = OpenWindow();
        QVERIFY(window);
        QTableView* table = Table(*window);
        const QModelIndex star = table->model()->index(1, ServerTableModel::kFavourite);
        const quint32 address = star.data(ServerTableModel::kAddressRole).toUInt();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(star).center());
        HistoryReader reader(path_);
        QTRY_COMPARE_WITH_TIMEOUT(reader.Favourites(), std::vector<quint32>{address}, kWaitMs);
    }

    void selectionKeptAcrossANewPass() {
        const quint32 charlie = DemoSighting(3, {}, 0).server.address;
        const auto window = OpenWindow(charlie);
        QVERIFY(window);
        QTableView* table = Table(*window);
        QCOMPARE(window->SelectedAddress(), charlie);
        const int rowBefore = table->selectionModel()->selectedRows().constFirst().row();
        QCOMPARE(rowBefore, 1);
        // A new pass: Charlie leads now, a new server appears, the others change.
        QSignalSpy shown(window.get(), &ServerWindow::serversShown);
        WritePass(path_, HourAgo() + 60,
                  {DemoSighting(1, QStringLiteral("Alpha"), 1),
                   DemoSighting(2, QStringLiteral("bravo"), 2),
                   DemoSighting(3, QStringLiteral("Charlie"), 8),
                   DemoSighting(4, QStringLiteral("Delta"), 4)});
        QVERIFY(shown.wait(kWaitMs));
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(window->SelectedAddress(), charlie);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().constFirst().row(), 0);
        QCOMPARE(table->model()->index(0, ServerTableModel::kPlayers).data().toString(),
                 QStringLiteral("8/8"));
    }

    void selectAtStartOfAServerNeverSeen() {
        const auto window = OpenWindow(ParseIPv4(QStringLiteral("198.51.100.7")));
        QVERIFY(window);
        QVERIFY(!window->SelectedAddress());
        auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
        QVERIFY(status->text().contains(QStringLiteral("198.51.100.7")));
    }

#if QUELLIN_HAVE_QT_CHARTS
    void chartsOfOneServerAndOfAll_data() {
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("period");
        QTest::addColumn<qint64>("step");            // seconds per point that the history reads
        QTest::addColumn<QList<double>>("players");  // of each of the three passes
        const QList<double> charlie{1, 2, 3};
        const QList<double> all{7, 8, 9};
        QTest::newRow("Charlie, 24 hours") << 0 << 0 << qint64{300} << charlie;
        QTest::newRow("Charlie, 7 days") << 0 << 1 << qint64{900} << charlie;
        QTest::newRow("Charlie, 30 days") << 0 << 2 << qint64{7200} << charlie;
        QTest::newRow("all, 24 hours") << 1 << 0 << qint64{300} << all;
        QTest::newRow("all, 30 days") << 1 << 2 << qint64{7200} << all;
    }

    void chartsOfOneServerAndOfAll() {
        QFETCH(int, scope);
        QFETCH(int, period);
        QFETCH(qint64, step);
        QFETCH(QList<double>, players);
        // The charts' periods end at the clock's time, as their expected points are counted.
        now_.reset();
        const auto window = OpenWindow(DemoSighting(3, {}, 0).server.address);
        QVERIFY(window);
        auto* scopeBox = window->findChild<QComboBox*>(QStringLiteral("chartScope"));
        auto* periodBox = window->findChild<QComboBox*>(QStringLiteral("chartPeriod"));
        QSignalSpy charts(window.get(), &ServerWindow::chartsShown);
        scopeBox->setCurrentIndex(scope);
        periodBox->setCurrentIndex(period);
        // Charts of a request older than the last are dropped: wait for the newest.
        QTRY_VERIFY_WITH_TIMEOUT(!charts.isEmpty(), kWaitMs);
        QTest::qWait(300);

        QChart* over = window->findChild<QChartView*>(QStringLiteral("playersChart"))->chart();
        auto* line = qobject_cast<QLineSeries*>(over->series().constFirst());
        QVERIFY(line);
        // One point per step holding a pass: the mean of its passes.
        std::map<qint64, QList<double>> steps;
        for (int k = 0; k < players.size(); ++k) {
            const qint64 time = HourAgo() - (players.size() - 1 - k) * 3600;
            steps[time - time % step].append(players[k]);
        }
        // Passes an hour apart leave steps shorter than that without a pass between them: the
        // line breaks there, one series per run of steps.
        QList<QPointF> points;
        for (QAbstractSeries* series : over->series()) {
            auto* run = qobject_cast<QLineSeries*>(series);
            QVERIFY(run);
            points << run->points();
        }
        QCOMPARE(over->series().size(), step > 3600 ? 1 : static_cast<int>(steps.size()));
        QCOMPARE(points.size(), static_cast<int>(steps.size()));
        int i = 0;
        for (const auto& [time, values] : steps) {
            QCOMPARE(points.at(i).x(), static_cast<qreal>(time) * 1000.0);
            QCOMPARE(points.at(i).y(),
                     std::accumulate(values.begin(), values.end(), 0.0) / values.size());
            ++i;
        }
        QCOMPARE(line->name(), scope == 0 ? QStringLiteral("Charlie (%1)").arg(Address(3))
                                          : QStringLiteral("All servers"));

        // The grid: per day, bands whose raised hours together cover the day's 24 hours once.
        QChart* grid = window->findChild<QChartView*>(QStringLiteral("hoursChart"))->chart();
        std::array<int, 7> raised{};
        for (QAbstractSeries* series : grid->series()) {
            auto* band = qobject_cast<QAreaSeries*>(series);
            QVERIFY(band);
            QCOMPARE(band->upperSeries()->count(), 48);
            const int day = band->name().section(u'/', 0, 0).toInt();
            for (int i = 0; i < 48; i += 2) {
                raised[static_cast<size_t>(day)] +=
                    band->upperSeries()->at(i).y() > band->lowerSeries()->at(0).y() ? 1 : 0;
            }
        }
        for (const int hours : raised) {
            QCOMPARE(hours, 24);
        }
        // The busiest hour of the three is in the top colour step, in the band of its day.
        const QDateTime busiest = QDateTime::fromSecsSinceEpoch(HourAgo() + 1800).toLocalTime();
        const QString name =
            QStringLiteral("%1/%2").arg(busiest.date().dayOfWeek() - 1).arg(kHeatSteps);
        bool found = false;
        for (QAbstractSeries* series : grid->series()) {
            if (series->name() == name) {
                auto* band = qobject_cast<QAreaSeries*>(series);
                const int hour = busiest.time().hour();
                found = band->upperSeries()->at(hour * 2).y() > band->lowerSeries()->at(0).y();
            }
        }
        QVERIFY(found);
    }

    void chartTextFromOutsideIsLiteral() {
        WritePass(path_, HourAgo() + 60, {DemoSighting(1, QStringLiteral("<b>bold</b>"), 1)});
        const auto window = OpenWindow(DemoSighting(1, {}, 0).server.address);
        QVERIFY(window);
        QChart* over = window->findChild<QChartView*>(QStringLiteral("playersChart"))->chart();
        QTRY_VERIFY_WITH_TIMEOUT(
            !over->series().isEmpty() && over->series().constFirst()->name().contains(u';'),
            kWaitMs);
        // Qt Charts draws names as rich text: the markup arrives escaped, so it reads literally.
        QVERIFY(over->series().constFirst()->name().startsWith(
            QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    }

    void chartsFollowThePalette() {
        const auto window = OpenWindow(DemoSighting(3, {}, 0).server.address);
        QVERIFY(window);
        QChart* over = window->findChild<QChartView*>(QStringLiteral("playersChart"))->chart();
        QTRY_VERIFY_WITH_TIMEOUT(!over->series().isEmpty(), kWaitMs);
        QPalette dark = window->palette();
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        // Each chart is drawn again at a turn of the loop of its own.
        window->setPalette(dark);
        QTRY_COMPARE(over->theme(), QChart::ChartThemeDark);
        QCOMPARE(over->backgroundBrush().color(), QColor(30, 30, 30));
        QPalette light = dark;
        light.setColor(QPalette::Window, QColor(240, 240, 240));
        window->setPalette(light);
        QTRY_COMPARE(over->theme(), QChart::ChartThemeLight);
    }

#else
    // Without Qt Charts the window shows the history's pictures, painted at their own size.
    void chartsArePictures_data() {
        QTest::addColumn<int>("scope");
        QTest::newRow("Charlie") << 0;
        QTest::newRow("all servers") << 1;
    }

    void chartsArePictures() {
        QFETCH(int, scope);
        const auto window = OpenWindow(DemoSighting(3, {}, 0).server.address);
        QVERIFY(window);
        QSignalSpy charts(window.get(), &ServerWindow::chartsShown);
        window->findChild<QComboBox*>(QStringLiteral("chartScope"))->setCurrentIndex(scope);
        QTRY_VERIFY_WITH_TIMEOUT(!charts.isEmpty(), kWaitMs);
        QTest::qWait(300);
        const auto* overView = window->findChild<PictureChartView*>(QStringLiteral("playersChart"));
        const auto* gridView = window->findChild<PictureChartView*>(QStringLiteral("hoursChart"));
        const QImage over = overView->Picture();
        const QImage grid = gridView->Picture();
        // Painted at the widget's size, so their text is the window's size.
        QCOMPARE(over.size(), overView->size());
        QCOMPARE(grid.size(), gridView->size());
        // Something is drawn on the white: more than one colour in each.
        for (const QImage& picture : {over, grid}) {
            const QRgb first = picture.pixel(0, 0);
            bool drawn = false;
            for (int y = 0; y < picture.height() && !drawn; y += 7) {
                for (int x = 0; x < picture.width() && !drawn; x += 7) {
                    drawn = picture.pixel(x, y) != first;
                }
            }
            QVERIFY(drawn);
        }
        // They follow the window's palette, light or dark.
        QCOMPARE(QColor(over.pixel(0, 0)), overView->palette().color(QPalette::Base));
        QPalette dark = window->palette();
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        window->setPalette(dark);
        QCOMPARE(QColor(overView->Picture().pixel(0, 0)), QColor(30, 30, 30));
        QCOMPARE(QColor(gridView->Picture().pixel(0, 0)), QColor(30, 30, 30));
    }
#endif

    // The status line counts the players present now and says when the newest pass began.
    void statusSaysHowOldTheDataIs() {
        const auto window = OpenWindow();
        QVERIFY(window);
        auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
        const QString newest = ShownTimeOfDay(HourAgo(), *now_);
        QVERIFY2(status->text().contains(QStringLiteral("newest pass ") + newest),
                 qPrintable(status->text()));
        QVERIFY2(status->text().contains(QStringLiteral("3 online with 9 players")),
                 qPrintable(status->text()));
    }

    // A server that did not answer the latest pass that asked it shows no players as present:
    // greyed, "offline since", below the servers without players, left out by "Has players"
    // and by the status line's count.
    void offlineServerShownAsOffline() {
        const quint32 alpha = DemoSighting(1, {}, 0).server.address;
        WritePass(path_, HourAgo() + 60,
                  {DemoSighting(2, QStringLiteral("bravo"), 0, 90),
                   DemoSighting(3, QStringLiteral("Charlie"), 2, 50)},
                  {alpha});
        const auto window = OpenWindow();
        QVERIFY(window);
        QTableView* table = Table(*window);
        // Players, most first: Alpha's 6 of the last pass that saw it are not present.
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName),
                 (QList<QString>{QStringLiteral("Charlie"), QStringLiteral("bravo"),
                                 QStringLiteral("Alpha")}));
        const QModelIndex players = table->model()->index(2, ServerTableModel::kPlayers);
        QCOMPARE(players.data().toString(),
                 QStringLiteral("offline since ") + ShownTimeOfDay(HourAgo() + 60, *now_));
        QCOMPARE(table->model()->index(2, ServerTableModel::kPing).data().toString(),
                 QStringLiteral("offline"));
        QCOMPARE(players.data(Qt::ForegroundRole).value<QBrush>().color(),
                 QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
        QVERIFY(
            !table->model()->index(0, ServerTableModel::kName).data(Qt::ForegroundRole).isValid());
        auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
        QVERIFY2(status->text().contains(QStringLiteral("2 online with 2 players")),
                 qPrintable(status->text()));
        window->findChild<QCheckBox*>(QStringLiteral("hasPlayers"))->setChecked(true);
        QCOMPARE(ColumnTexts(*table, ServerTableModel::kName),
                 QList<QString>{QStringLiteral("Charlie")});
    }

    // "Charts of: the selected server" with none selected asks for one instead of drawing.
    void chartsAskForASelection() {
        const auto window = OpenWindow();
        QVERIFY(window);
        auto* scope = window->findChild<QComboBox*>(QStringLiteral("chartScope"));
        auto* placeholder = window->findChild<QLabel*>(QStringLiteral("chartsPlaceholder"));
        auto* players = window->findChild<QWidget*>(QStringLiteral("playersChart"));
        QVERIFY(scope && placeholder && players);
        QCOMPARE(scope->currentIndex(), 0);
        QVERIFY(!window->SelectedAddress());
        QVERIFY(placeholder->isVisible());
        QVERIFY(!players->isVisible());
        QCOMPARE(placeholder->text(), QStringLiteral("Select a server in the table"));
        scope->setCurrentIndex(1);
        QVERIFY(players->isVisible());
        QVERIFY(!placeholder->isVisible());
        scope->setCurrentIndex(0);
        QVERIFY(placeholder->isVisible());
        QSignalSpy charts(window.get(), &ServerWindow::chartsShown);
        QVERIFY(window->SelectAddress(DemoSighting(3, {}, 0).server.address));
        QVERIFY(charts.wait(kWaitMs));
        QVERIFY(players->isVisible());
        QVERIFY(!placeholder->isVisible());
    }

    // Closed and opened again, the window has its place, sort, filters and charts as they were.
    void remembersBetweenRuns() {
        QRect place;
        {
            const auto window = OpenWindow();
            QVERIFY(window);
            const QRect screen = window->screen()->availableGeometry();
            // No smaller than the window can be with this system's fonts.
            place = QRect(screen.topLeft() + QPoint(31, 42),
                          QSize(700, 500).expandedTo(window->minimumSizeHint()));
            window->setGeometry(place);
            QTRY_COMPARE(window->geometry(), place);
            window->findChild<QLineEdit*>(QStringLiteral("filterText"))
                ->setText(QStringLiteral("a"));
            window->findChild<QCheckBox*>(QStringLiteral("hasPlayers"))->setChecked(true);
            window->findChild<QCheckBox*>(QStringLiteral("favouritesOnly"))->setChecked(true);
            window->findChild<QComboBox*>(QStringLiteral("seenWithin"))->setCurrentIndex(2);
            window->findChild<QComboBox*>(QStringLiteral("chartScope"))->setCurrentIndex(1);
            window->findChild<QComboBox*>(QStringLiteral("chartPeriod"))->setCurrentIndex(2);
            Table(*window)->sortByColumn(ServerTableModel::kName, Qt::AscendingOrder);
            QVERIFY(window->close());
        }
        const ServerWindowSettings kept = ReadServerWindowSettings(SettingsPath());
        QCOMPARE(kept.filterText, QStringLiteral("a"));
        const auto window = OpenWindow();
        QVERIFY(window);
        // Its place, and its size unless the window cannot be that small with what it shows now.
        QCOMPARE(window->geometry(),
                 QRect(place.topLeft(), place.size().expandedTo(window->minimumSizeHint())));
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("filterText"))->text(),
                 QStringLiteral("a"));
        QVERIFY(window->findChild<QCheckBox*>(QStringLiteral("hasPlayers"))->isChecked());
        QVERIFY(window->findChild<QCheckBox*>(QStringLiteral("favouritesOnly"))->isChecked());
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("seenWithin"))->currentIndex(), 2);
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("chartScope"))->currentIndex(), 1);
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("chartPeriod"))->currentIndex(), 2);
        const QHeaderView* header = Table(*window)->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), int(ServerTableModel::kName));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // The filters act on the table as well as show: favourites only, and none is marked.
        QCOMPARE(Table(*window)->model()->rowCount(), 0);
    }

    // At the first start, and where the remembered place is on no screen now, the window opens
    // in the middle of the screen (away from the main window's spot at its left edge).
    void placeOffEveryScreenNotUsed_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::newRow("first start") << QByteArray();
        QTest::newRow("off every screen")
            << QByteArray("[servers]\nx=30000\ny=20000\nwidth=600\nheight=400\n");
    }

    void placeOffEveryScreenNotUsed() {
        QFETCH(QByteArray, section);
        if (!section.isEmpty()) {
            QFile file(SettingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(section);
        }
        const auto window = OpenWindow();
        QVERIFY(window);
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY(screen.contains(window->geometry().topLeft()));
        // Centred along each side where it fits (a screen smaller than the window's controls
        // need, as with larger fonts, leaves it at the screen's edge).
        const QRect frame = window->frameGeometry();
        const QPoint off = frame.center() - screen.center();
        const int offX = frame.width() <= screen.width() ? std::abs(off.x()) : 0;
        const int offY = frame.height() <= screen.height() ? std::abs(off.y()) : 0;
        QVERIFY2(offX + offY <= 40, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }

    // A later start of the program hands over to the running window, which comes forward and
    // selects the later start's server; the later start ends.
    void laterStartHandsOver() {
        // A folder only this user can write to, as the configuration folder is.
        const QString folder = dir_->filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const SingleInstance::Timings quick{1000, 300, 20, 100};
        SingleInstance running(folder, kServerWindowInstanceName, quick);
        QCOMPARE(running.Claim(true, ServerWindowRequest(std::nullopt)),
                 SingleInstance::Start::Run);
        QVERIFY2(running.Problem().isEmpty(), qPrintable(running.Problem()));
        const auto window = OpenWindow();
        QVERIFY(window);
        FollowLaterStarts(running, *window);
        QVERIFY(!window->SelectedAddress());
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        const quint32 bravo = DemoSighting(2, {}, 0).server.address;
        // The later start claims on another thread, as another process would, while this
        // thread's event loop serves the running instance.
        std::future<SingleInstance::Start> later =
            std::async(std::launch::async, [folder, quick, bravo] {
                SingleInstance start(folder, kServerWindowInstanceName, quick);
                return start.Claim(true, ServerWindowRequest(bravo));
            });
        QTRY_VERIFY_WITH_TIMEOUT(
            later.wait_for(std::chrono::seconds(0)) == std::future_status::ready, kWaitMs);
        QCOMPARE(later.get(), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(window->SelectedAddress(), std::optional<quint32>(bravo));
        QTRY_VERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        // A start without a server only brings it forward; the selection stays.
        const bool handedOver = [&] {
            std::future<bool> bare = std::async(std::launch::async, [folder, quick] {
                SingleInstance start(folder, kServerWindowInstanceName, quick);
                return start.Claim(true) == SingleInstance::Start::HandedOver;
            });
            (void)QTest::qWaitFor(
                [&] { return bare.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                kWaitMs);
            return bare.get();
        }();
        QVERIFY(handedOver);
        QCOMPARE(window->SelectedAddress(), std::optional<quint32>(bravo));
        // The main program's instance is another one: the server window never takes its starts.
        QVERIFY(SingleInstance::ServerName(folder) !=
                SingleInstance::ServerName(folder, kServerWindowInstanceName));
    }

    // "Settings…" and Ctrl+, open the Settings dialog at its General page; "Notifications…" and
    // Ctrl+N the same dialog at its Notifications page.
    void settingsDialogPages_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::newRow("Ctrl+,") << QKeySequence(Qt::CTRL | Qt::Key_Comma) << QString()
                                << int(SettingsPage::General);
        QTest::newRow("Settings button")
            << QKeySequence() << QStringLiteral("settings") << int(SettingsPage::General);
        QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << QString()
                                << int(SettingsPage::Notifications);
        QTest::newRow("Notifications button") << QKeySequence() << QStringLiteral("notifications")
                                              << int(SettingsPage::Notifications);
    }

    void settingsDialogPages() {
        QFETCH(QKeySequence, key);
        QFETCH(QString, button);
        QFETCH(int, page);
        const auto window = OpenWindow();
        QVERIFY(window);
        std::optional<int> shownPage;
        // The dialog is modal: looked at, then closed, from the event loop it runs.
        QTimer::singleShot(0, window.get(), [&shownPage] {
            auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                shownPage = dialog->findChild<QTabWidget*>()->currentIndex();
                dialog->reject();
            }
        });
        if (button.isEmpty()) {
            QTest::keySequence(Table(*window), key);
        } else {
            window->findChild<QPushButton*>(button)->click();
        }
        QCOMPARE(shownPage, std::optional<int>(page));
    }

    void databaseThatCannotBeOpened() {
        ServerWindowOptions options;
        // A folder is not a database.
        options.databasePath = dir_->path();
        options.pollMs = kPollMs;
        options.settingsPath = SettingsPath();
        ServerWindow window(options);
        QSignalSpy failed(&window, &ServerWindow::historyFailed);
        window.show();
        QVERIFY(failed.wait(kWaitMs));
        auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
        QVERIFY(status->text().contains(QDir::toNativeSeparators(dir_->path())));
        QCOMPARE(Table(window)->model()->rowCount(), 0);
    }

    void keyboardWalksEveryControl() {
        const auto window = OpenWindow();
        QVERIFY(window);
        auto* text = window->findChild<QLineEdit*>(QStringLiteral("filterText"));
        // Ctrl+F jumps to the filter from anywhere.
        Table(*window)->setFocus();
        QTest::keyClick(Table(*window), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), text);
        QStringList visited;
        for (int i = 0; i < 10; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited,
                 (QStringList{QStringLiteral("filterText"), QStringLiteral("hasPlayers"),
                              QStringLiteral("favouritesOnly"), QStringLiteral("seenWithin"),
                              QStringLiteral("notifications"), QStringLiteral("settings"),
                              QStringLiteral("searchLan"), QStringLiteral("serverTable"),
                              QStringLiteral("chartScope"), QStringLiteral("chartPeriod")}));
        QCOMPARE(QApplication::focusWidget(), text);
        // Ctrl+1/2/3 choose the charts' period.
        auto* period = window->findChild<QComboBox*>(QStringLiteral("chartPeriod"));
        QTest::keyClick(text, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(period->currentIndex(), 2);
        QTest::keyClick(text, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(period->currentIndex(), 0);
        // Each caption's underlined letter moves the focus to its control; the captions are plain
        // text.
        const QList<QPair<Qt::Key, QString>> mnemonics{{Qt::Key_S, QStringLiteral("seenWithin")},
                                                       {Qt::Key_C, QStringLiteral("chartScope")},
                                                       {Qt::Key_P, QStringLiteral("chartPeriod")},
                                                       {Qt::Key_F, QStringLiteral("filterText")}};
        for (const auto& [key, name] : mnemonics) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

#if QUELLIN_HAVE_QT_CHARTS
    void emptyHistory() {
        // A history with no pass yet: an empty table and empty, whole charts.
        path_ = dir_->filePath(QStringLiteral("empty.sqlite"));
        { const HistoryWriter created(path_); }
        const auto window = OpenWindow();
        QVERIFY(window);
        QCOMPARE(Table(*window)->model()->rowCount(), 0);
        // Nothing to select: the charts of all servers together.
        window->findChild<QComboBox*>(QStringLiteral("chartScope"))->setCurrentIndex(1);
        QChart* over = window->findChild<QChartView*>(QStringLiteral("playersChart"))->chart();
        QChart* grid = window->findChild<QChartView*>(QStringLiteral("hoursChart"))->chart();
        QTRY_VERIFY_WITH_TIMEOUT(!over->series().isEmpty(), kWaitMs);
        QCOMPARE(qobject_cast<QLineSeries*>(over->series().constFirst())->count(), 0);
        // One band per day, all without players (the grid follows at the loop's next turn).
        QTRY_COMPARE_WITH_TIMEOUT(grid->series().size(), 7, kWaitMs);
        for (QAbstractSeries* series : grid->series()) {
            QVERIFY(series->name().endsWith(QStringLiteral("/0")));
        }
    }

    void heatStep_data() {
        QTest::addColumn<double>("players");
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("step");
        QTest::newRow("none") << 0.0 << 5.0 << 0;
        QTest::newRow("empty week") << 0.0 << 0.0 << 0;
        QTest::newRow("a little") << 0.01 << 5.0 << 1;
        QTest::newRow("half") << 2.5 << 5.0 << 3;
        QTest::newRow("peak") << 5.0 << 5.0 << kHeatSteps;
    }

    void heatStep() {
        QFETCH(double, players);
        QFETCH(double, peak);
        QFETCH(int, step);
        QCOMPARE(HeatStep(players, peak), step);
    }
#endif
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
