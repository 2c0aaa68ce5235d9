// The server tree's rows: one row per reply of the pass, with three child rows (mode, level,
// players), held as values in one list instead of one object per line, so that a tree of tens of
// thousands of servers is quick to fill and to empty.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "scan/query.h"

// A reply as the pass delivered it: the server and its ping.
struct FoundServer {
    ServerReply reply;
    qint64 pingMs = 0;
};

// How many characters of a server's texts the tree shows; the whole name is in the tooltip.
inline constexpr qsizetype kMaxTreeTextChars = 100;

class ServerTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit ServerTreeModel(QObject* parent = nullptr);
    ~ServerTreeModel() override;

    // Removes every row.
    void Clear();
    // Adds `servers` as rows at the end, in their order, in one insertion.
    void Append(const QList<FoundServer>& servers);
    int ServerCount() const;
    // The address of the server of `index` (a server's row or one of its child rows).
    QString AddressAt(const QModelIndex& index) const;
    // The row of the server at `row`.
    QModelIndex ServerIndex(int row) const;

    // The texts a row shows: "address: name", then "Gamemode: ...", "Level: ...",
    // "Players: n/max".
    static QString ServerText(const ServerReply& reply);
    static QString DetailText(const ServerReply& reply, int detail);
    static constexpr int kDetailRows = 3;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The user may edit a row's text in place; the edit lasts until the next pass.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        FoundServer server;
        // Texts the user typed over the shown ones: the server's, then its three details.
        std::unique_ptr<std::array<std::optional<QString>, 1 + kDetailRows>> edited;
    };
    QString TextOf(const Row& row, int line) const;

    std::vector<Row> rows_;
};
