// ServerWindow, "Quellin Servers": every server the history has seen in a sortable, filterable
// table that follows new passes in place, and for the selected server or all together, players
// over time and players by hour of the week.
//
// A server that is not online is greyed and shows since when instead of its old players; the
// status line counts the players present now and says when the newest pass began. The window
// remembers its place, sort, filters and charts in the settings file's "[servers]" section.
//
// Keys: Ctrl+F filter, Ctrl+C copy the address, Ctrl+Shift+C copy "address: name", Space or
// Ctrl+D favourite, Ctrl+1/2/3 chart period (24 hours, 7 days, 30 days), F5 read again,
// Ctrl+N the Settings dialog at its notifications, Ctrl+, the Settings dialog, Ctrl+L "Search the
// LAN", Ctrl+W close.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "servers/chartviews.h"
#include "servers/historyworker.h"
#include "servers/lansearchdialog.h"
#include "servers/serverstatus.h"
#include "servers/serverwindowsettings.h"
#include "servers/settingsdialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class ServerFilter;
class ServerTableModel;

struct ServerWindowOptions {
    QString databasePath;                 // the history database
    std::optional<quint32> selectServer;  // selected once the servers are read
    int pollMs = 3000;                    // how often new passes are looked for
    // The time the history is read at (servers' states, charts' periods); null: the clock.
    std::function<qint64()> now;
    // The settings file whose "[notify]" section the Notifications dialog edits, and whose
    // "[servers]" section keeps the window's place, sort, filters and charts; the program's own
    // when empty.
    QString settingsPath;
    // The frame of the window that opened this one (the main window): a first start opens beside
    // it rather than over it.
    std::optional<QRect> besideWindow;
    // How "Search the LAN" searches and hands its hosts on; the defaults are the real ones.
    LanSearchDialogOptions lanSearch;
};

class ServerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ServerWindow(ServerWindowOptions options, QWidget* parent = nullptr);
    ~ServerWindow() override;

    // The selected server's address, if one is selected.
    std::optional<quint32> SelectedAddress() const;
    // Selects the server at `address` and scrolls to it; false when the table does not show it.
    bool SelectAddress(quint32 address);

    // Copies the selected server's bare address, or "address: name", to the clipboard.
    void CopyAddress();
    void CopyAddressAndName();
    // Marks or unmarks the selected server as a favourite, in the table and the database.
    void ToggleFavourite();
    // The "Settings" dialog at its Notifications page: the desktop notifications switched on
    // and tuned ("Notifications…", Ctrl+N).
    void EditNotifications();
    // The "Settings" dialog at its General page: the list server and the history ("Settings…",
    // Ctrl+,).
    void EditSettings();
    // "Search the LAN" (Ctrl+L): the servers on the local networks, found while the window goes
    // on, the chosen ones handed to Quellin's host list. One dialog at a time; a second request
    // brings it forward.
    void SearchLan();

    // What a later start of the program asks of this window (it hands over and ends): the
    // window comes to the front, un-minimised, ...
    void BringForward();
    // ... and selects the server at `address`, once the servers are read; the status line
    // says so when the table does not show it.
    void ShowServerOnRequest(quint32 address);

signals:
    // The table took a new read of the history.
    void serversShown();
    // Both charts show a new read.
    void chartsShown();
    // A read or write of the history failed; the status bar shows `message` too.
    void historyFailed(const QString& message);

protected:
    void changeEvent(QEvent* event) override;
    // Keeps the window's place and choices in the settings file.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildLayout();
    // The Name column takes the table's room beside the others, but never less than a name's
    // width: a narrow window scrolls sideways instead of hiding every name.
    void FitNameColumn();
    void BuildActions();
    void ShowServers(const std::vector<ServerSummary>& servers, qint64 latestPass);
    void ShowCharts(const ChartData& charts);
    void RequestCharts();
    void UpdateStatus();
    void ApplySeenWithin();
    void OpenSettings(SettingsPage page);
    QString SettingsPath() const;
    // Takes the remembered choices and place (or a place in the middle of the screen).
    void ApplyRemembered(const ServerWindowSettings& remembered);
    ServerWindowSettings Remembered() const;
    QString ChartSubject(const ChartRequest& request) const;

    ServerWindowOptions options_;
    ServerTableModel* model_;
    ServerFilter* filter_;
    QTableView* table_ = nullptr;
    int nameColumnMinimum_ = 0;  // pixels
    QLineEdit* filterText_ = nullptr;
    QCheckBox* hasPlayers_ = nullptr;
    QCheckBox* favouritesOnly_ = nullptr;
    QComboBox* seenWithin_ = nullptr;
    QPushButton* notifications_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* searchLan_ = nullptr;
    QPointer<LanSearchDialog> lanSearch_;
    QComboBox* chartScope_ = nullptr;
    QComboBox* chartPeriod_ = nullptr;
    QStackedWidget* chartStack_ = nullptr;  // the charts, or the placeholder below
    QWidget* chartPage_ = nullptr;
    QLabel* chartsPlaceholder_ = nullptr;  // "Select a server in the table"
    ServerChartView* playersView_ = nullptr;
    ServerChartView* hoursView_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* copyAddress_ = nullptr;
    QAction* copyAddressAndName_ = nullptr;
    QAction* toggleFavourite_ = nullptr;

    HistoryThread* history_;
    QTimer chartDelay_;  // a burst of selection changes asks for charts once
    std::optional<quint32> selected_;
    std::optional<quint32> pendingSelect_;
    std::optional<ChartData> lastCharts_;
    quint64 chartSerial_ = 0;
    qint64 latestPass_ = -1;
    ServerTotals totals_;
    QString lastError_;
};
