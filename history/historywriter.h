// HistoryWriter: puts passes into the history database, one transaction per pass, and drops
// passes older than the retention. Synchronous: the program runs it on a thread of its own
// (HistoryRecorder); tools and benchmarks may call it directly.
#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <memory>

#include "history/historydatabase.h"
#include "history/passrecord.h"

class HistoryWriter {
public:
    // Opens the database at `path`; throws HistoryError (see HistoryConnection).
    explicit HistoryWriter(const QString& path);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Writes `pass` and its sightings in one transaction: all of it or, on any failure, none of
    // it. Returns the pass's id. Throws HistoryError.
    qint64 Record(const PassRecord& pass);

    // Deletes every pass that began before the hour of `cutoffTime` (whole hours, so the hourly
    // figures stay exact) with its sightings, and servers left with neither a sighting nor a
    // favourite mark. Returns how many passes went. Throws HistoryError.
    int Prune(qint64 cutoffTime);

    // Deletes the names no sighting uses any more. Reads every sighting: the recorder runs it
    // once a day. Throws HistoryError.
    void DropUnusedNames();

private:
    qint64 ServerId(quint32 address);
    qint64 NameId(const Sighting& sighting);
    // Rolls the open transaction back, forgets cached ids and throws HistoryError with `reason`.
    [[noreturn]] void Fail(const QString& reason);

    std::unique_ptr<HistoryConnection> connection_;
    // Ids already in the database, so that a pass of known servers only inserts.
    QHash<quint32, qint64> serverIds_;
    QHash<QString, qint64> nameIds_;
    QSqlQuery insertPass_, insertSighting_, upsertHour_, insertServer_, findServer_, insertName_,
        findName_;
};
