#include "servers/serverfilter.h"

#include <QDateTime>

#include "core/ipv4.h"
#include "history/passrecord.h"
#include "servers/servertablemodel.h"

ServerFilter::ServerFilter(QObject* parent, std::function<qint64()> now)
    : QSortFilterProxyModel(parent), now_(std::move(now)) {
    if (!now_) {
        now_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    }
    setSortRole(ServerTableModel::kSortRole);
    // Rows changed in place are sorted and filtered again as they change.
    setDynamicSortFilter(true);
}

void ServerFilter::SetText(const QString& text) {
    if (text_ != text.trimmed()) {
        text_ = text.trimmed();
        invalidateRowsFilter();
    }
}

void ServerFilter::SetHasPlayers(bool on) {
    if (hasPlayers_ != on) {
        hasPlayers_ = on;
        invalidateRowsFilter();
    }
}

void ServerFilter::SetFavouritesOnly(bool on) {
    if (favouritesOnly_ != on) {
        favouritesOnly_ = on;
        invalidateRowsFilter();
    }
}

void ServerFilter::SetSeenWithin(qint64 seconds) {
    // Set again on every pass too, as "now" moves on.
    seenWithin_ = seconds;
    invalidateRowsFilter();
}

bool ServerFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const auto* model = qobject_cast<const ServerTableModel*>(sourceModel());
    if (model == nullptr || sourceParent.isValid()) {
        return false;
    }
    const ServerSummary& s = model->ServerAt(sourceRow);
    // Only players present now count: an offline server's last players are gone.
    if (hasPlayers_ && PresentPlayers(s) <= 0) {
        return false;
    }
    if (favouritesOnly_ && !s.favourite) {
        return false;
    }
    if (seenWithin_ > 0 && s.lastSeen < now_() - seenWithin_) {
        return false;
    }
    if (text_.isEmpty()) {
        return true;
    }
    for (const QString& field :
         {s.server.name, IPv4Text(s.server.address), s.server.mode, s.server.level}) {
        if (field.contains(text_, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool ServerFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant leftKey = left.data(sortRole());
    const QVariant rightKey = right.data(sortRole());
    if (leftKey != rightKey) {
        return QVariant::compare(leftKey, rightKey) == QPartialOrdering::Less;
    }
    // Equal keys fall back to the address, lowest first in either order, so the order never
    // depends on arrival. (A descending sort asks with the two sides swapped.)
    const uint a = left.data(ServerTableModel::kAddressRole).toUInt();
    const uint b = right.data(ServerTableModel::kAddressRole).toUInt();
    return sortOrder() == Qt::DescendingOrder ? a > b : a < b;
}
