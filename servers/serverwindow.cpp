#include "servers/serverwindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include "core/configpaths.h"
#include "core/displaytext.h"
#include "core/error.h"
#include "core/ipv4.h"
#include "history/passrecord.h"
#include "servers/chartviews.h"
#include "servers/serverfilter.h"
#include "servers/servertablemodel.h"

namespace {

// How long selection changes settle before the charts are read again.
constexpr int kChartDelayMs = 150;

}  // namespace

ServerWindow::ServerWindow(ServerWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      model_(new ServerTableModel(this)),
      filter_(new ServerFilter(this)),
      history_(new HistoryThread(options_.databasePath, options_.pollMs, this, options_.now)) {
    setWindowTitle(tr("Quellin Servers"));
    setObjectName(QStringLiteral("ServerWindow"));
    filter_->setSourceModel(model_);
    pendingSelect_ = options_.selectServer;
    BuildLayout();
    BuildActions();

    HistoryWorker* worker = history_->Worker();
    connect(worker, &HistoryWorker::serversRead, this, &ServerWindow::ShowServers);
    connect(worker, &HistoryWorker::chartsRead, this, &ServerWindow::ShowCharts);
    connect(worker, &HistoryWorker::favouriteStored, this,
            [this](quint32 address, bool favourite) { model_->SetFavourite(address, favourite); });
    connect(worker, &HistoryWorker::failed, this, [this](const QString& message) {
        lastError_ = message;
        UpdateStatus();
        emit historyFailed(message);
    });

    connect(filterText_, &QLineEdit::textChanged, filter_, &ServerFilter::SetText);
    connect(hasPlayers_, &QCheckBox::toggled, filter_, &ServerFilter::SetHasPlayers);
    connect(favouritesOnly_, &QCheckBox::toggled, filter_, &ServerFilter::SetFavouritesOnly);
    connect(seenWithin_, &QComboBox::currentIndexChanged, this, &ServerWindow::ApplySeenWithin);
    for (auto* box : {chartScope_, chartPeriod_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &ServerWindow::RequestCharts);
    }
    connect(filter_, &QAbstractItemModel::rowsInserted, this, &ServerWindow::UpdateStatus);
    connect(filter_, &QAbstractItemModel::rowsRemoved, this, &ServerWindow::UpdateStatus);
    connect(filter_, &QAbstractItemModel::modelReset, this, &ServerWindow::UpdateStatus);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, &ServerWindow::UpdateStatus);

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const std::optional<quint32> now = SelectedAddress();
        // A row that left the table (filtered out) keeps its server for the charts.
        if (now && now != selected_) {
            selected_ = now;
            if (chartScope_->currentIndex() == 0) {
                chartDelay_.start();
            }
        }
    });
    // A click on the star toggles it.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == ServerTableModel::kFavourite) {
            ToggleFavourite();
        }
    });

    chartDelay_.setSingleShot(true);
    chartDelay_.setInterval(kChartDelayMs);
    connect(&chartDelay_, &QTimer::timeout, this, &ServerWindow::RequestCharts);

    ApplyRemembered(ReadServerWindowSettings(SettingsPath()));

    QMetaObject::invokeMethod(worker, &HistoryWorker::Start);
    RequestCharts();
    UpdateStatus();
    table_->setFocus();
}

ServerWindow::~ServerWindow() = default;

std::optional<quint32> ServerWindow::SelectedAddress() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.constFirst().data(ServerTableModel::kAddressRole).toUInt();
}

bool ServerWindow::SelectAddress(quint32 address) {
    const std::optional<int> row = model_->RowOf(address);
    if (!row) {
        return false;
    }
    const QModelIndex index = filter_->mapFromSource(model_->index(*row, ServerTableModel::kName));
    if (!index.isValid()) {
        return false;
    }
    table_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(index);
    return true;
}

void ServerWindow::CopyAddress() {
    if (const std::optional<quint32> address = SelectedAddress()) {
        QGuiApplication::clipboard()->setText(IPv4Text(*address));
    }
}

void ServerWindow::CopyAddressAndName() {
    const std::optional<quint32> address = SelectedAddress();
    if (!address) {
        return;
    }
    const std::optional<int> row = model_->RowOf(*address);
    const QString name = row ? ShownText(model_->ServerAt(*row).server.name) : QString();
    QGuiApplication::clipboard()->setText(QStringLiteral("%1: %2").arg(IPv4Text(*address), name));
}

QString ServerWindow::SettingsPath() const {
    return options_.settingsPath.isEmpty() ? SettingsFilePath() : options_.settingsPath;
}

void ServerWindow::EditNotifications() {
    OpenSettings(SettingsPage::Notifications);
}

void ServerWindow::EditSettings() {
    OpenSettings(SettingsPage::General);
}

void ServerWindow::SearchLan() {
    if (!lanSearch_) {
        lanSearch_ = new LanSearchDialog(options_.lanSearch, this);
        lanSearch_->setAttribute(Qt::WA_DeleteOnClose);
        // Window-modal without a loop of its own: the table and the charts go on meanwhile.
        lanSearch_->open();
    }
    lanSearch_->raise();
    lanSearch_->activateWindow();
}

void ServerWindow::OpenSettings(SettingsPage page) {
    SettingsDialog dialog(SettingsPath(), this);
    dialog.ShowPage(page);
    dialog.exec();
}

void ServerWindow::BringForward() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void ServerWindow::ShowServerOnRequest(quint32 address) {
    if (latestPass_ < 0) {
        pendingSelect_ = address;  // selected when the servers are read
        return;
    }
    if (SelectAddress(address)) {
        lastError_.clear();
    } else if (model_->RowOf(address)) {
        lastError_ = tr("%1 is hidden by the filters").arg(IPv4Text(address));
    } else {
        lastError_ = tr("%1 is not in the history").arg(IPv4Text(address));
    }
    UpdateStatus();
}

void ServerWindow::ToggleFavourite() {
    const std::optional<quint32> address = SelectedAddress();
    const std::optional<int> row = address ? model_->RowOf(*address) : std::nullopt;
    if (!row) {
        return;
    }
    const bool favourite = !model_->ServerAt(*row).favourite;
    // The star changes at once; the worker's answer sets it to what the database holds.
    model_->SetFavourite(*address, favourite);
    QMetaObject::invokeMethod(
        history_->Worker(),
        [worker = history_->Worker(), address = *address, favourite] {
            worker->SetFavourite(address, favourite);
        },
        Qt::QueuedConnection);
}

void ServerWindow::ShowServers(const std::vector<ServerSummary>& servers, qint64 latestPass) {
    const bool newPass = latestPass != latestPass_;
    latestPass_ = latestPass;
    lastError_.clear();
    const std::optional<quint32> keep = SelectedAddress();
    totals_ = TotalsOf(servers);
    model_->Update(servers);
    ApplySeenWithin();
    // The selection follows its server: the proxy keeps it across in-place changes; a row that
    // came back after being filtered out is selected again.
    if (pendingSelect_) {
        const quint32 address = *pendingSelect_;
        pendingSelect_.reset();
        ShowServerOnRequest(address);
    } else if (keep && SelectedAddress() != keep) {
        SelectAddress(*keep);
    }
    UpdateStatus();
    if (newPass) {
        RequestCharts();
    }
    emit serversShown();
}

void ServerWindow::ApplySeenWithin() {
    filter_->SetSeenWithin(seenWithin_->currentData().toLongLong());
}

void ServerWindow::RequestCharts() {
    ChartRequest request;
    request.seconds = chartPeriod_->currentData().toLongLong();
    if (chartScope_->currentIndex() == 0) {
        request.server = selected_;
    }
    request.serial = ++chartSerial_;
    // Charts of the selected server with none selected would show nothing true: the window
    // asks for a selection instead (and drops the answer of any request still on its way).
    const bool nothingSelected = chartScope_->currentIndex() == 0 && !selected_;
    chartStack_->setCurrentWidget(nothingSelected ? static_cast<QWidget*>(chartsPlaceholder_)
                                                  : chartPage_);
    if (nothingSelected) {
        return;
    }
    QMetaObject::invokeMethod(
        history_->Worker(), [worker = history_->Worker(), request] { worker->LoadCharts(request); },
        Qt::QueuedConnection);
}

QString ServerWindow::ChartSubject(const ChartRequest& request) const {
    if (!request.server) {
        return tr("All servers");
    }
    const std::optional<int> row = model_->RowOf(*request.server);
    const QString address = IPv4Text(*request.server);
    return row ? QStringLiteral("%1 (%2)").arg(ShownText(model_->ServerAt(*row).server.name, 40),
                                               address)
               : address;
}

void ServerWindow::ShowCharts(const ChartData& charts) {
    if (charts.request.serial != chartSerial_) {
        return;  // a newer request is on its way
    }
    lastCharts_ = charts;
    // Each chart at a turn of the loop of its own, after the data's arrival and after the one
    // before is painted: building and painting both at once would hold the window up for
    // longer than a frame.
    QTimer::singleShot(0, this, [this, serial = charts.request.serial] {
        if (serial != chartSerial_ || !lastCharts_) {
            return;  // a newer request is on its way
        }
        ShowPlayersChart(*playersView_, lastCharts_->players, ChartSubject(lastCharts_->request),
                         palette());
        QTimer::singleShot(0, this, [this, serial] {
            if (serial != chartSerial_ || !lastCharts_) {
                return;
            }
            // The subject is in the other chart's legend; this title stays short enough to be
            // whole.
            ShowHoursChart(*hoursView_, lastCharts_->hours,
                           tr("Players by hour of the week (local time)"), palette());
            emit chartsShown();
        });
    });
}

void ServerWindow::UpdateStatus() {
    const qint64 now = options_.now ? options_.now() : QDateTime::currentSecsSinceEpoch();
    QString text = StatusText(filter_->rowCount(), totals_, now);
    if (!lastError_.isEmpty()) {
        text += QStringLiteral(" \u2014 ") + ShortenText(lastError_);
    }
    status_->setText(text);
}

void ServerWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Once the layout has given the table its new width.
    QTimer::singleShot(0, this, &ServerWindow::FitNameColumn);
}

void ServerWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && lastCharts_) {
        // The charts take the new palette's colours and theme.
        const ChartData charts = *lastCharts_;
        ShowCharts(charts);
    }
}

void ServerWindow::closeEvent(QCloseEvent* event) {
    try {
        WriteServerWindowSettings(SettingsPath(), Remembered());
    } catch (const QuellinError& error) {
        // Closing never waits for a person: what could not be kept is said on stderr.
        QTextStream(stderr) << "zerv-servers: " << EscapeControlCharacters(error.Message())
                            << Qt::endl;
    }
    QMainWindow::closeEvent(event);
}

ServerWindowSettings ServerWindow::Remembered() const {
    ServerWindowSettings remembered;
    remembered.place = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    remembered.maximized = isMaximized();
    remembered.chartSeconds = chartPeriod_->currentData().toLongLong();
    remembered.chartsOfAll = chartScope_->currentIndex() == 1;
    remembered.sortColumn = table_->horizontalHeader()->sortIndicatorSection();
    remembered.sortOrder = table_->horizontalHeader()->sortIndicatorOrder();
    remembered.filterText = filterText_->text();
    remembered.hasPlayers = hasPlayers_->isChecked();
    remembered.favouritesOnly = favouritesOnly_->isChecked();
    remembered.seenWithin = seenWithin_->currentData().toLongLong();
    return remembered;
}

void ServerWindow::ApplyRemembered(const ServerWindowSettings& remembered) {
    if (const int period = chartPeriod_->findData(remembered.chartSeconds); period >= 0) {
        chartPeriod_->setCurrentIndex(period);
    }
    chartScope_->setCurrentIndex(remembered.chartsOfAll ? 1 : 0);
    if (remembered.sortColumn >= 0 && remembered.sortColumn < ServerTableModel::kColumnCount) {
        table_->sortByColumn(remembered.sortColumn, remembered.sortOrder);
    }
    filterText_->setText(remembered.filterText);
    hasPlayers_->setChecked(remembered.hasPlayers);
    favouritesOnly_->setChecked(remembered.favouritesOnly);
    if (const int seen = seenWithin_->findData(remembered.seenWithin); seen >= 0) {
        seenWithin_->setCurrentIndex(seen);
    }

    // The place it had, where a screen still shows it; else beside the window that opened it;
    // else the middle of the screen.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens << screen->availableGeometry();
    }
    if (remembered.place && PlaceIsOnScreen(*remembered.place, screens)) {
        QSize size = remembered.place->size();
        if (const QScreen* here = QGuiApplication::screenAt(remembered.place->topLeft())) {
            size = size.boundedTo(here->availableSize());
        }
        setGeometry(QRect(remembered.place->topLeft(), size));
    } else if (const QScreen* here = screen(); here != nullptr && options_.besideWindow) {
        const QScreen* const opener = QGuiApplication::screenAt(options_.besideWindow->center());
        // Narrowed, if need be, down to two thirds of its width or what its controls need.
        const int minimumWidth = std::max(minimumSizeHint().width(), width() * 2 / 3);
        setGeometry(PlaceBeside(size(), *options_.besideWindow,
                                (opener != nullptr ? opener : here)->availableGeometry(),
                                minimumWidth));
    } else if (const QScreen* here = screen()) {
        // The size it will be shown at: never smaller than its controls need (wider fonts, as
        // on Windows, grow it when shown, which would move its middle off the screen's).
        const QRect available = here->availableGeometry();
        QRect centred(QPoint(), size().expandedTo(minimumSizeHint()));
        centred.moveCenter(available.center());
        // Larger than the screen: its top left corner on it.
        centred.moveTopLeft(QPoint(std::max(centred.left(), available.left()),
                                   std::max(centred.top(), available.top())));
        setGeometry(centred);
    }
    if (remembered.maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}
