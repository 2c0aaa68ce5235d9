// ServerFilter: the server window's filters and sort order over ServerTableModel. A row passes
// when its name, address, mode or level holds the text (any case), and, when asked, it has
// players now (online, PresentPlayers), is a favourite, and was seen within the chosen period.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <functional>

class ServerFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // `now` gives the time the "seen within" filter counts back from (seconds since 1970 UTC);
    // null: the clock.
    explicit ServerFilter(QObject* parent = nullptr, std::function<qint64()> now = {});

    void SetText(const QString& text);
    void SetHasPlayers(bool on);
    void SetFavouritesOnly(bool on);
    // Seconds back from now; 0 shows every server.
    void SetSeenWithin(qint64 seconds);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    std::function<qint64()> now_;
    QString text_;
    bool hasPlayers_ = false;
    bool favouritesOnly_ = false;
    qint64 seenWithin_ = 0;
};
