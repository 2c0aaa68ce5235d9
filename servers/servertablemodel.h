// ServerTableModel: every server the history has seen, one row each, for the server window's
// table. Rows are keyed by address: an update changes rows in place, appends new servers and
// drops servers the history no longer holds, so a view keeps its selection and scroll position
// across passes.
//
// A server that is not online (ServerState) is greyed; its players cell says since when it is
// offline or unchecked, and its ping cell which of the two, instead of its last numbers; it
// sorts below every online server by players.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <functional>
#include <optional>
#include <vector>

#include "history/historyreader.h"

class ServerTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        kFavourite,
        kName,
        kAddress,
        kMode,
        kLevel,
        kPlayers,
        kPing,
        kLastSeen,
        kFirstSeen,
        kColumnCount
    };
    // Roles beside Qt's: the raw values that sorting and filtering use.
    enum Role {
        kSortRole = Qt::UserRole + 1,  // a number or text that orders the column
        kAddressRole,                  // quint32
        kPlayersRole,                  // int: the players present now (PresentPlayers)
        kFavouriteRole,                // bool
        kLastSeenRole,                 // qint64 seconds since 1970 UTC
    };

    // `now` gives the time that decides whether a date is today (seconds since 1970 UTC);
    // null: the clock.
    explicit ServerTableModel(QObject* parent = nullptr, std::function<qint64()> now = {});

    // Takes `servers` (any order) as the new state: rows of known addresses change in place,
    // new addresses are appended, rows whose address is missing are removed.
    void Update(const std::vector<ServerSummary>& servers);
    // Sets the star of the row at `address`; false when there is no such row.
    bool SetFavourite(quint32 address, bool favourite);

    // The row of `address`, if any.
    std::optional<int> RowOf(quint32 address) const;
    const ServerSummary& ServerAt(int row) const { return rows_.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::function<qint64()> now_;
    std::vector<ServerSummary> rows_;
    QHash<quint32, int> rowByAddress_;
};

// A text from a server as the window shows it: control characters drawn as symbols, cut to
// `maxChars`.
QString ShownText(const QString& text, qsizetype maxChars = 100);
// "2026-12-15 17:04" in local time.
QString ShownTime(qint64 time);
// "17:04" when `time` is on the local day of `now`, else as ShownTime.
QString ShownTimeOfDay(qint64 time, qint64 now);

// The players a server has now: its latest sighting's when it is online, none otherwise.
int PresentPlayers(const ServerSummary& server);
// What an offline or unchecked server's players cell says: "offline since 17:04",
// "not checked since 2026-12-15 17:04"; empty for an online server.
QString StateText(const ServerSummary& server, qint64 now);
