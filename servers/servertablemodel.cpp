/*
 * Holds one row per server address and answers a view's questions about it: text to show, keys to
 * sort by, colours, tooltips and raw values for filtering. Update merges a fresh list into the
 * rows by removing, changing and then appending, instead of resetting the model, so a view keeps
 * its place on rows that stay. rowByAddress_ maps an address to its index in rows_ and must be
 * brought in step whenever rows move. Times in texts are worded relative to now_, which is read at
 * the moment data is asked for.
 */
#include "servers/servertablemodel.h"

#include <QBrush>
#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>
#include <limits>

#include "core/displaytext.h"
#include "core/ipv4.h"
#include "history/passrecord.h"

namespace {

// The star of the favourite column: filled for a favourite, hollow otherwise.
constexpr char16_t kFilledStar = u'\u2605';
constexpr char16_t kHollowStar = u'\u2606';

// Two summaries that show the same row.
bool SameRow(const ServerSummary& a, const ServerSummary& b) {
    // The address is left out because Update compares only summaries of the same address. A field
    // that data() comes to show must be added here: when this returns true, Update neither copies
    // the new summary nor signals a change.
    return a.server.name == b.server.name && a.server.mode == b.server.mode &&
           a.server.level == b.server.level && a.server.players == b.server.players &&
           a.server.maxPlayers == b.server.maxPlayers && a.pingMs == b.pingMs &&
           a.firstSeen == b.firstSeen && a.lastSeen == b.lastSeen && a.favourite == b.favourite &&
           a.state == b.state && a.lastAsked == b.lastAsked && a.offlineSince == b.offlineSince;
}

// A server that is not online sorts below one with no players.
constexpr int kAbsentPlayersKey = -1;
// ... and after every measured ping.
constexpr int kAbsentPingKey = std::numeric_limits<int>::max();

}  // namespace

// Control characters are made visible before the cut, so maxChars limits the text as it is shown.
QString ShownText(const QString& text, qsizetype maxChars) {
    return ShortenText(ShowControlCharacters(text), maxChars);
}

QString ShownTime(qint64 time) {
    return QDateTime::fromSecsSinceEpoch(time).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ShownTimeOfDay(qint64 time, qint64 now) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    // Compares local calendar days, not elapsed hours: at 00:10 a time of 23:50 the evening before
    // is shown with its date.
    if (local.date() == QDateTime::fromSecsSinceEpoch(now).toLocalTime().date()) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    return ShownTime(time);
}

// The summary of a server that is not online may still carry a player count, so the state decides
// whether it counts.
int PresentPlayers(const ServerSummary& server) {
    return server.state == ServerState::Online ? server.server.players : 0;
}

QString StateText(const ServerSummary& server, qint64 now) {
    switch (server.state) {
        case ServerState::Online:
            return {};
        case ServerState::Offline:
            // An offlineSince of 0 means no such time is known, and the last sighting stands in
            // for it.
            return ServerTableModel::tr("offline since %1")
                .arg(ShownTimeOfDay(server.offlineSince > 0 ? server.offlineSince : server.lastSeen,
                                    now));
        case ServerState::NotChecked:
            // The later of the two times counts, since a server can be seen without having been
            // asked.
            return ServerTableModel::tr("not checked since %1")
                .arg(ShownTimeOfDay(std::max(server.lastAsked, server.lastSeen), now));
    }
    return {};
}

ServerTableModel::ServerTableModel(QObject* parent, std::function<qint64()> now)
    : QAbstractTableModel(parent), now_(std::move(now)) {
    // An empty function would throw when called, so the system clock replaces it here and data()
    // can call now_ unchecked.
    if (!now_) {
        now_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    }
}

void ServerTableModel::Update(const std::vector<ServerSummary>& servers) {
    // Holds pointers into `servers`, so it must not outlive this call. Rows are matched by address
    // alone, which is why the list is expected to name each address once.
    QHash<quint32, const ServerSummary*> incoming;
    incoming.reserve(static_cast<qsizetype>(servers.size()));
    for (const ServerSummary& server : servers) {
        incoming.insert(server.server.address, &server);
    }
    // Rows the history no longer holds go first, from the bottom up so row numbers stay valid.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!incoming.contains(rows_[static_cast<size_t>(row)].server.address)) {
            beginRemoveRows({}, row, row);
            rows_.erase(rows_.begin() + row);
            endRemoveRows();
        }
    }
    // Each removal shifts the rows below it, so the map is rebuilt from scratch before the steps
    // that follow rely on it.
    rowByAddress_.clear();
    for (int row = 0; row < rowCount(); ++row) {
        rowByAddress_.insert(rows_[static_cast<size_t>(row)].server.address, row);
    }
    // Changed rows in place, each run of neighbours in one signal.
    int changedFrom = -1;
    // Runs one step past the last row: there `changed` stays false, which closes a run that
    // reaches the end. With 5 rows of which 1, 2 and 4 changed, row 3 signals 1 to 2 and the extra
    // step at 5 signals 4 to 4.
    for (int row = 0; row <= rowCount(); ++row) {
        bool changed = false;
        if (row < rowCount()) {
            ServerSummary& current = rows_[static_cast<size_t>(row)];
            // The lookup cannot give null here, because the removal above left only rows whose
            // address is in `incoming`.
            const ServerSummary& next = *incoming.value(current.server.address);
            changed = !SameRow(current, next);
            if (changed) {
                current = next;
            }
        }
        if (changed && changedFrom < 0) {
            changedFrom = row;
        } else if (!changed && changedFrom >= 0) {
            emit dataChanged(index(changedFrom, 0), index(row - 1, kColumnCount - 1));
            changedFrom = -1;
        }
    }
    // New servers at the end, in one insertion.
    std::vector<ServerSummary> added;
    // Walks the list rather than the hash, so new rows keep the list's order.
    for (const ServerSummary& server : servers) {
        if (!rowByAddress_.contains(server.server.address)) {
            added.push_back(server);
        }
    }
    if (!added.empty()) {
        const int first = rowCount();
        // Qt takes the last row inclusively: 2 new servers after 3 rows are announced as 3 to 4.
        // An empty insertion would be an invalid range, hence the check above.
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        for (ServerSummary& server : added) {
            // Must come before the push_back: rowCount() is still the index the new row will get,
            // and the server has not been moved from yet.
            rowByAddress_.insert(server.server.address, rowCount());
            rows_.push_back(std::move(server));
        }
        endInsertRows();
    }
}

// Returns whether the address has a row, not whether the flag changed. Only the model's copy is
// set, and the next Update replaces it with the flag in its list, so the history has to learn of
// the change as well.
bool ServerTableModel::SetFavourite(quint32 address, bool favourite) {
    const std::optional<int> row = RowOf(address);
    if (!row) {
        return false;
    }
    ServerSummary& server = rows_[static_cast<size_t>(*row)];
    if (server.favourite != favourite) {
        server.favourite = favourite;
        emit dataChanged(index(*row, kFavourite), index(*row, kFavourite));
    }
    return true;
}

std::optional<int> ServerTableModel::RowOf(quint32 address) const {
    // Looks for the entry itself, since value() would give 0 for an unknown address and that is a
    // real row.
    const auto found = rowByAddress_.constFind(address);
    return found != rowByAddress_.cend() ? std::optional<int>(*found) : std::nullopt;
}

// The table is flat: by Qt's convention a valid parent, meaning a cell, has no children. The same
// holds for columnCount.
int ServerTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ServerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ServerTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ServerSummary& s = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        // These four roles ignore the column, so a filter can read them from whichever cell of the
        // row it has at hand.
        case kAddressRole:
            return s.server.address;
        case kPlayersRole:
            return PresentPlayers(s);
        case kFavouriteRole:
            return s.favourite;
        case kLastSeenRole:
            return s.lastSeen;
        case Qt::ForegroundRole:
            // Greyed as the palette greys what is not there now (grey without a window system).
            if (s.state != ServerState::Online) {
                return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                           ? QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text)
                           : QBrush(Qt::gray);
            }
            // An invalid value leaves the choice to the view, so online servers get its normal
            // text colour.
            return {};
        case Qt::TextAlignmentRole:
            switch (index.column()) {
                case kFavourite:
                    return int(Qt::AlignCenter);
                case kPlayers:
                case kPing:
                    return int(Qt::AlignRight | Qt::AlignVCenter);
                default:
                    return {};
            }
        case Qt::ToolTipRole:
            // The whole name (as far as any window shows outside text), read literally: a
            // tooltip takes text that looks like markup for rich text, so it is escaped.
            if (index.column() == kName) {
                // Escaping comes last, so that shortening cannot cut through an entity such as
                // &amp;. The pre style keeps runs of spaces, which rich text would otherwise fold
                // into one.
                return QStringLiteral("<p style='white-space:pre'>%1</p>")
                    .arg(ShortenText(ShowControlCharacters(s.server.name)).toHtmlEscaped());
            }
            // The whole state, where a narrow column cuts it short.
            if ((index.column() == kPlayers || index.column() == kPing) &&
                s.state != ServerState::Online) {
                return StateText(s, now_());
            }
            return {};
        case Qt::AccessibleTextRole:
            if (index.column() == kFavourite) {
                // The star cell would otherwise be read out as a bare symbol; other columns fall
                // through to their displayed text.
                return s.favourite ? tr("favourite") : tr("not a favourite");
            }
            return data(index, Qt::DisplayRole);
        // Keys are typed values rather than the shown texts: as text, "10/16" would sort before
        // "9/16". Names, modes and levels are case-folded and uncut, so case does not split them
        // and long names that look alike once shortened still differ.
        case kSortRole:
            switch (index.column()) {
                case kFavourite:
                    return s.favourite ? 1 : 0;
                case kName:
                    return s.server.name.toCaseFolded();
                case kAddress:
                    return s.server.address;
                case kMode:
                    return s.server.mode.toCaseFolded();
                case kLevel:
                    return s.server.level.toCaseFolded();
                case kPlayers:
                    // Differs from kPlayersRole, which gives 0 for an absent server: here -1 keeps
                    // it apart from an online server with nobody on it.
                    return s.state == ServerState::Online ? s.server.players : kAbsentPlayersKey;
                case kPing:
                    return s.state == ServerState::Online ? s.pingMs : kAbsentPingKey;
                case kLastSeen:
                    return s.lastSeen;
                case kFirstSeen:
                    return s.firstSeen;
                default:
                    return {};
            }
        case Qt::DisplayRole:
            switch (index.column()) {
                case kFavourite:
                    return QString(s.favourite ? QChar(kFilledStar) : QChar(kHollowStar));
                case kName:
                    return ShownText(s.server.name);
                case kAddress:
                    return IPv4Text(s.server.address);
                case kMode:
                    return ShownText(s.server.mode);
                case kLevel:
                    return ShownText(s.server.level);
                case kPlayers:
                    if (s.state != ServerState::Online) {
                        // The state takes the place of the count, so a last known number is not
                        // mistaken for players there now.
                        return StateText(s, now_());
                    }
                    return QStringLiteral("%1/%2").arg(s.server.players).arg(s.server.maxPlayers);
                case kPing:
                    // The narrow column says the state only; its tooltip says since when.
                    if (s.state == ServerState::Offline) {
                        return tr("offline");
                    }
                    if (s.state == ServerState::NotChecked) {
                        return tr("not checked");
                    }
                    return tr("%1 ms").arg(s.pingMs);
                case kLastSeen:
                    return ShownTime(s.lastSeen);
                case kFirstSeen:
                    return ShownTime(s.firstSeen);
                default:
                    return {};
            }
        default:
            return {};
    }
}

QVariant ServerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    // Has to precede the role check below, which turns away everything but the displayed text.
    if (role == Qt::ToolTipRole && section == kFavourite) {
        return tr("Favourite (Space or Ctrl+D)");
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case kFavourite:
            return QString(QChar(kFilledStar));
        case kName:
            return tr("Name");
        case kAddress:
            return tr("Address");
        case kMode:
            return tr("Mode");
        case kLevel:
            return tr("Level");
        case kPlayers:
            return tr("Players");
        case kPing:
            return tr("Ping");
        case kLastSeen:
            return tr("Last seen");
        case kFirstSeen:
            return tr("First seen");
        default:
            return {};
    }
}
