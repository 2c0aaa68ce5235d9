// "Search the LAN": the game's servers on the local networks, found by broadcast (LanSearch)
// while the window goes on, listed one a line with a check box each, and the checked ones handed
// to the main program's host list. The search starts as the dialog opens; "Search again" repeats
// it. Server texts are shown as plain text, control characters made visible and names cut short.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "scan/lansearch.h"

class QLabel;
class QListWidget;
class QPushButton;

struct LanSearchDialogOptions {
    // How long each search collects replies.
    std::chrono::milliseconds wait = LanSearch::kDefaultWait;
    // The networks searched; unset: the machine's (BroadcastNetworks).
    std::optional<std::vector<LanNetwork>> networks;
    // Hands the checked addresses to the host list; false when that could not be done. Unset:
    // AddToMainHostList (zerv --add-host).
    std::function<bool(const QStringList& addresses)> addHosts;
};

class LanSearchDialog : public QDialog {
    Q_OBJECT

public:
    // The most characters of a server's name a line shows.
    static constexpr qsizetype kMaxNameChars = 40;

    explicit LanSearchDialog(LanSearchDialogOptions options = {}, QWidget* parent = nullptr);

    // Starts a search (the list empties); ignored while one runs.
    void Search();
    // Hands the checked servers' addresses to the host list.
    void AddChecked();
    // The addresses whose boxes are checked, in the list's order.
    QStringList CheckedAddresses() const;
    bool IsSearching() const { return search_.IsRunning(); }

    // One server's line: address, name (cut to kMaxNameChars), mode, level and players.
    static QString LineOf(const ServerRecord& server);

signals:
    // A search ended (found or failed) and the list shows its servers.
    void searchFinished();

private:
    void ShowFound(const std::vector<PassReply>& servers);
    void UpdateButtons();

    LanSearchDialogOptions options_;
    LanSearch search_;
    QListWidget* servers_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* searchAgain_ = nullptr;
    QPushButton* add_ = nullptr;
};
