// What the server window remembers between runs, per user: its place and size, the charts'
// period and subject, the table's sort, and the filters. They live in the settings file's own
// section "[servers]" (its keys are in core/settingskeys), written when the window closes; every
// other byte of the file stays as it was, in the encoding it came in.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <Qt>
#include <optional>

#include "core/settingskeys.h"

struct ServerWindowSettings {
    // The window's place: the top-left corner of its frame and the size of its inside, in the
    // desktop's coordinates. Nothing at the first start.
    std::optional<QRect> place;
    bool maximized = false;
    qint64 chartSeconds = SettingKeys::kServersChartPeriod.byDefault;  // the charts' period
    bool chartsOfAll = false;  // charts of all servers together, else the selected one
    int sortColumn = -1;       // a ServerTableModel column; -1: the window's default
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
    QString filterText;
    bool hasPlayers = false;
    bool favouritesOnly = false;
    qint64 seenWithin = 0;  // seconds; 0: all time

    bool operator==(const ServerWindowSettings&) const = default;
};

// The longest filter text kept.
inline constexpr qsizetype kMaxKeptFilterChars = 200;

// Reads the "[servers]" section of the settings file at `path`. A missing file, section or key,
// and a value that is not one the window offers, give the defaults above.
ServerWindowSettings ReadServerWindowSettings(const QString& path);

// Writes `settings` into the "[servers]" section of the settings file at `path`. The filter text
// is kept as one line without control characters, cut to kMaxKeptFilterChars. Throws FileError
// when the file cannot be written (and leaves it as it was).
void WriteServerWindowSettings(const QString& path, const ServerWindowSettings& settings);

// True when a window at `place` can be reached on one of the `screens` (their available areas):
// a piece of its top edge, where the title bar is, at least a little wide, lies on one of them.
bool PlaceIsOnScreen(const QRect& place, const QList<QRect>& screens);

// Where a window of `size` opens beside the window at `besideFrame` without covering it, inside
// `screen` (its available area): to its right, else to its left, else below it, at the same
// height as far as the screen allows; else narrowed (not below `minimumWidth`) into the wider of
// the rooms on its right and left; else at the screen's edge farther from it, as it is.
QRect PlaceBeside(const QSize& size, const QRect& besideFrame, const QRect& screen,
                  int minimumWidth);
