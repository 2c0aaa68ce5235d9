// Everything the history's readers answer about one history, as one JSON object: the summary of
// several periods, each server's sightings, the charts' series and the hour-of-week map of short
// and long periods, the notifications' view of several passes, and the counts. Two stores hold
// the same history when their answers are equal.
//
// A sighting's ping is left out: the history keeps the ping of a server's latest pass, and of
// each earlier sighting only the ping measured when its name, mode, level or players changed.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <vector>

// The answers of the history at `path` at time `now`, about the servers at `addresses` (and one
// the history never saw). The notifications' view of passes is left out when not
// `withRecordedPasses`: it reads only a file a writer has brought up to date, as the program's
// is once a pass is recorded.
QJsonObject HistoryAnswers(const QString& path, qint64 now, const std::vector<quint32>& addresses,
                           bool withRecordedPasses = true);

// The answers over periods long enough that their steps are whole days (a year and more), of
// every server together and of each at `addresses`, and the summary since before the first pass.
QJsonObject LongPeriodAnswers(const QString& path, qint64 now,
                              const std::vector<quint32>& addresses);

// Where the daily figures of the history at `path` are not its hours and passes added up by UTC
// day (of the days filled), as lines "daily ..." or "days ..."; empty when they agree.
QStringList DailyFigureDifferences(const QString& path);

// Where `actual` differs from `expected`, as lines "path: expected ... actual ..."; numbers that
// are not whole compare to a millionth. Empty when they agree.
QStringList AnswerDifferences(const QJsonValue& expected, const QJsonValue& actual,
                              const QString& path = QString());
