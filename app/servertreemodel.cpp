/*
 * Serves the scan's replies to Qt's views as a two-level tree, with server rows at the top and
 * detail rows beneath them. Only the replies are stored; row texts are built on request and child
 * rows exist just as index arithmetic. An index's internal id carries its place in the tree, so
 * index(), parent(), data() and setData() must agree on that encoding. Append and Clear wrap their
 * changes to the list in the model's begin and end calls, which keeps attached views in step. Text
 * the user typed lies over the reply without altering it, and goes when the rows are cleared.
 */
#include "app/servertreemodel.h"

#include <QStringList>

#include "core/displaytext.h"

namespace {

// A child row's internal id is its server's row + 1; a server's row has the id 0.
constexpr quintptr kServerRowId = 0;

// A text from a reply as the tree shows it: control characters drawn as symbols (a line break
// in a name must not draw rows that look like more servers), cut short.
QString TreeText(const QString& text) {
    return ShortenText(ShowControlCharacters(text), kMaxTreeTextChars);
}

// A tooltip shows rich text whenever its text looks like markup; escaping makes any text read
// literally.
QString PlainToolTip(const QStringList& lines) {
    QStringList escaped;
    for (const QString& line : lines) {
        escaped.append(line.toHtmlEscaped());
    }
    // The lines are joined after escaping, so these breaks stay markup while a "<br>" inside a
    // name reads as text.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(escaped.join(u"<br>"));
}

}  // namespace

ServerTreeModel::ServerTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

ServerTreeModel::~ServerTreeModel() = default;

void ServerTreeModel::Clear() {
    if (rows_.empty()) {
        return;
    }
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ServerTreeModel::Append(const QList<FoundServer>& servers) {
    if (servers.isEmpty()) {
        return;
    }
    const int first = ServerCount();
    // The last row is inclusive: 3 servers added to 10 give rows 10 to 12. An empty batch would
    // put the last row before the first, hence the early return.
    beginInsertRows({}, first, first + static_cast<int>(servers.size()) - 1);
    rows_.reserve(rows_.size() + servers.size());
    for (const FoundServer& server : servers) {
        rows_.push_back(Row{server, nullptr});
    }
    endInsertRows();
}

int ServerTreeModel::ServerCount() const {
    return static_cast<int>(rows_.size());
}

QString ServerTreeModel::AddressAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return {};
    }
    // The address comes from the stored reply, so it stays right even when the user has typed over
    // the row's text.
    const QModelIndex server = index.internalId() == kServerRowId ? index : index.parent();
    return rows_[static_cast<size_t>(server.row())].server.reply.Address;
}

QModelIndex ServerTreeModel::ServerIndex(int row) const {
    return index(row, 0);
}

QString ServerTreeModel::ServerText(const ServerReply& reply) {
    return QStringLiteral("%1: %2").arg(reply.Address, TreeText(reply.ServerName));
}

QString ServerTreeModel::DetailText(const ServerReply& reply, int detail) {
    switch (detail) {
        case 0:
            return QStringLiteral("Gamemode: ") + TreeText(reply.GameMode);
        case 1:
            return QStringLiteral("Level: ") + TreeText(reply.Level);
        default:
            return QStringLiteral("Players: %1/%2").arg(reply.Players).arg(reply.MaxPlayers);
    }
}

QModelIndex ServerTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < ServerCount() ? createIndex(row, 0, kServerRowId) : QModelIndex();
    }
    // Detail rows have no children of their own, so the tree ends at the second level.
    if (parent.internalId() != kServerRowId || row >= kDetailRows) {
        return {};
    }
    // The + 1 keeps the children of server 0 apart from server rows, whose id is 0. Children of
    // server 4 carry id 5, and parent() turns that back into row 4.
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex ServerTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kServerRowId) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kServerRowId);
}

int ServerTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return ServerCount();
    }
    return parent.internalId() == kServerRowId && parent.column() == 0 ? kDetailRows : 0;
}

int ServerTreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

QString ServerTreeModel::TextOf(const Row& row, int line) const {
    if (row.edited && (*row.edited)[static_cast<size_t>(line)]) {
        return *(*row.edited)[static_cast<size_t>(line)];
    }
    return line == 0 ? ServerText(row.server.reply) : DetailText(row.server.reply, line - 1);
}

QVariant ServerTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const bool isServer = index.internalId() == kServerRowId;
    const Row& row = rows_[static_cast<size_t>(isServer ? index.row() : index.internalId() - 1)];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return TextOf(row, isServer ? 0 : index.row() + 1);
        case Qt::ToolTipRole:
            if (isServer) {
                // The name is not shortened here, unlike in the row itself.
                return PlainToolTip({ShowControlCharacters(row.server.reply.ServerName),
                                     tr("Ping: %1 ms").arg(row.server.pingMs)});
            }
            return {};
        default:
            return {};
    }
}

bool ServerTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    const bool isServer = index.internalId() == kServerRowId;
    Row& row = rows_[static_cast<size_t>(isServer ? index.row() : index.internalId() - 1)];
    if (!row.edited) {
        // Allocated at a row's first edit, so untouched rows carry only a null pointer.
        row.edited = std::make_unique<std::array<std::optional<QString>, 1 + kDetailRows>>();
    }
    (*row.edited)[static_cast<size_t>(isServer ? 0 : index.row() + 1)] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags ServerTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
