/*
 * Loads and stores what the server window remembers, and works out where it may open. Reading
 * starts from the defaults of ServerWindowSettings and replaces a field only when its text passes
 * a check, so one bad value does not spoil the others. Writing puts every field into the same
 * section in the form the reader accepts, and both directions clean the filter text with the same
 * helper. The two placement functions at the end are plain geometry on rectangles handed in; they
 * touch neither the file nor a window.
 */
#include "servers/serverwindowsettings.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/inifile.h"
#include "core/settings.h"
#include "core/settingskeys.h"
#include "servers/servertablemodel.h"

namespace {

using namespace SettingKeys;

constexpr QByteArrayView kSection = kServersSection;

// How much of the top edge must lie on a screen for the window to be moved back by hand.
constexpr int kReachableWidth = 64;
constexpr int kReachableHeight = 24;

// The table's columns by the names the file gives them.
constexpr std::array<std::pair<int, const char*>, ServerTableModel::kColumnCount> kColumnNames{{
    {ServerTableModel::kFavourite, "favourite"},
    {ServerTableModel::kName, "name"},
    {ServerTableModel::kAddress, "address"},
    {ServerTableModel::kMode, "mode"},
    {ServerTableModel::kLevel, "level"},
    {ServerTableModel::kPlayers, "players"},
    {ServerTableModel::kPing, "ping"},
    {ServerTableModel::kLastSeen, "lastseen"},
    {ServerTableModel::kFirstSeen, "firstseen"},
}};

// Gives nothing for a missing key, an empty value, text such as "12px" or a number too large for
// int, so the caller can tell these from a real 0.
std::optional<int> IntValue(const IniText& ini, QByteArrayView key) {
    const std::optional<QByteArray> value = ini.Value(kSection, key);
    if (!value) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = value->trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// A number of seconds that is one of `offered`.
std::optional<qint64> OfferedSeconds(const IniText& ini, QByteArrayView key,
                                     std::initializer_list<qint64> offered) {
    const std::optional<QByteArray> value = ini.Value(kSection, key);
    if (!value) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 seconds = value->trimmed().toLongLong(&ok);
    for (const qint64 choice : offered) {
        // A failed conversion yields 0, and 0 is itself an offered choice for kServersSeenWithin,
        // so a match alone does not prove that a number was read.
        if (ok && seconds == choice) {
            return seconds;
        }
    }
    return std::nullopt;
}

// The filter text as one line of printable characters, not too long.
QString KeptFilterText(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        // Control characters are removed, not replaced by a space: "a", a tab and "b" become "ab".
        if (c.category() != QChar::Other_Control) {
            kept += c;
        }
    }
    kept = kept.trimmed();
    if (kept.size() > kMaxKeptFilterChars) {
        kept.truncate(kMaxKeptFilterChars);
        // The limit counts UTF-16 units, so the cut can fall inside a surrogate pair. The stranded
        // first half is dropped, which leaves 199 units instead of 200.
        if (kept.back().isHighSurrogate()) {
            kept.chop(1);
        }
    }
    return kept;
}

}  // namespace

ServerWindowSettings ReadServerWindowSettings(const QString& path) {
    const IniText ini(ReadSettingsText(path));
    ServerWindowSettings settings;
    const std::optional<int> x = IntValue(ini, kServersX.key);
    const std::optional<int> y = IntValue(ini, kServersY.key);
    const std::optional<int> width = IntValue(ini, kServersWidth.key);
    const std::optional<int> height = IntValue(ini, kServersHeight.key);
    // The place counts only as a whole: one unreadable number discards all four. Negative x and y
    // are kept, since a screen left of or above the primary one has such coordinates.
    if (x && y && width && height && *width > 0 && *height > 0) {
        settings.place = QRect(*x, *y, *width, *height);
    }
    settings.maximized = SettingFlag(ini, kSection, kServersMaximized.key).value_or(false);
    constexpr qint64 kDay = 86400;
    settings.chartSeconds =
        OfferedSeconds(ini, kServersChartPeriod.key, {kDay, 7 * kDay, 30 * kDay})
            .value_or(settings.chartSeconds);
    settings.chartsOfAll =
        ini.Value(kSection, kServersChartsOf.key).value_or(QByteArray()).trimmed() == "all";
    // The column is stored by name, so a saved choice stays right if the model's column numbers
    // change. An empty or unknown name matches no entry and leaves sortColumn at -1.
    const QByteArray column =
        ini.Value(kSection, kServersSortColumn.key).value_or(QByteArray()).trimmed();
    for (const auto& [index, name] : kColumnNames) {
        if (column == name) {
            settings.sortColumn = index;
        }
    }
    const QByteArray order =
        ini.Value(kSection, kServersSortOrder.key).value_or(QByteArray()).trimmed();
    // Any other text, a missing key included, leaves the descending default in force.
    if (order == "ascending") {
        settings.sortOrder = Qt::AscendingOrder;
    }
    settings.filterText = KeptFilterText(
        QString::fromUtf8(ini.Value(kSection, kServersFilter.key).value_or(QByteArray())));
    settings.hasPlayers = SettingFlag(ini, kSection, kServersHasPlayers.key).value_or(false);
    settings.favouritesOnly =
        SettingFlag(ini, kSection, kServersFavouritesOnly.key).value_or(false);
    settings.seenWithin =
        OfferedSeconds(ini, kServersSeenWithin.key, {0, 3600, kDay, 7 * kDay, 30 * kDay})
            .value_or(0);
    return settings;
}

void WriteServerWindowSettings(const QString& path, const ServerWindowSettings& settings) {
    EditSettingsFile(path, [&settings](IniText& ini) {
        const auto number = [](qint64 value) { return QByteArray::number(value); };
        const auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
        // What is not known is written empty, so that an older value is not read back.
        const auto place = [&settings, &number](int (QRect::*part)() const) {
            return settings.place ? number(((*settings.place).*part)()) : QByteArray();
        };
        ini.SetValue(kSection, kServersX.key, place(&QRect::x));
        ini.SetValue(kSection, kServersY.key, place(&QRect::y));
        ini.SetValue(kSection, kServersWidth.key, place(&QRect::width));
        ini.SetValue(kSection, kServersHeight.key, place(&QRect::height));
        ini.SetValue(kSection, kServersMaximized.key, flag(settings.maximized));
        ini.SetValue(kSection, kServersChartPeriod.key, number(settings.chartSeconds));
        ini.SetValue(kSection, kServersChartsOf.key,
                     settings.chartsOfAll ? QByteArrayView("all") : kServersChartsOf.textByDefault);
        // Stays empty when sortColumn is -1 or no known column, which reads back as -1.
        QByteArray column;
        for (const auto& [index, name] : kColumnNames) {
            if (index == settings.sortColumn) {
                column = name;
            }
        }
        ini.SetValue(kSection, kServersSortColumn.key, column);
        ini.SetValue(kSection, kServersSortOrder.key,
                     settings.sortOrder == Qt::AscendingOrder ? QByteArrayView("ascending")
                                                              : kServersSortOrder.textByDefault);
        ini.SetValue(kSection, kServersFilter.key, KeptFilterText(settings.filterText).toUtf8());
        ini.SetValue(kSection, kServersHasPlayers.key, flag(settings.hasPlayers));
        ini.SetValue(kSection, kServersFavouritesOnly.key, flag(settings.favouritesOnly));
        ini.SetValue(kSection, kServersSeenWithin.key, number(settings.seenWithin));
    });
}

// Tries right, left, below, then a narrowed window, and takes the first that fits. QRect's right()
// and bottom() name the last pixel inside, hence the "+ 1" wherever an edge is needed. On a screen
// from 0 to 1919, a frame at x 100 and 800 wide has right() 899, so the right-hand window starts
// at 912 and has 1008 pixels of room.
QRect PlaceBeside(const QSize& size, const QRect& besideFrame, const QRect& screen,
                  int minimumWidth) {
    // Room for the window manager's frame and a little air between the two windows.
    constexpr int kGap = 12;
    const auto within = [](int value, int low, int high) {
        // The lower bound is applied last and wins when the window is larger than the screen, so
        // its top-left corner stays on the screen.
        return std::max(low, std::min(value, high));
    };
    const int top = within(besideFrame.top(), screen.top(), screen.bottom() + 1 - size.height());
    const int left = within(besideFrame.left(), screen.left(), screen.right() + 1 - size.width());
    const int rightStart = besideFrame.right() + 1 + kGap;
    const int roomRight = screen.right() + 1 - rightStart;
    const int roomLeft = besideFrame.left() - kGap - screen.left();
    if (size.width() <= roomRight) {
        return {QPoint(rightStart, top), size};
    }
    if (size.width() <= roomLeft) {
        return {QPoint(besideFrame.left() - kGap - size.width(), top), size};
    }
    const int below = besideFrame.bottom() + 1 + kGap;
    if (below + size.height() <= screen.bottom() + 1) {
        return {QPoint(left, below), size};
    }
    // Only the width shrinks. With a frame from 300 to 1299 on that screen, the rooms are 608
    // right and 288 left; a window 900 wide with a minimum of 500 becomes 608 wide at x 1312.
    if (std::max(roomRight, roomLeft) >= minimumWidth) {
        const QSize narrowed(std::max(roomRight, roomLeft), size.height());
        return {QPoint(roomRight >= roomLeft ? rightStart : screen.left(), top), narrowed};
    }
    // No room reaches the minimum, so the window keeps its size and may overlap the other. In the
    // same example with a minimum of 700 it starts at 1920 - 900 = 1020; the max keeps a window
    // wider than the screen from starting left of it.
    const bool moreRoomRight = roomRight >= roomLeft;
    return {QPoint(moreRoomRight ? std::max(screen.left(), screen.right() + 1 - size.width())
                                 : screen.left(),
                   top),
            size};
}

// Each screen is tested alone, so pieces on two screens are not added up, and an empty list gives
// false. On a screen 1920 wide, a window at x 1856 still shows 64 pixels and passes; at 1857 it
// fails.
bool PlaceIsOnScreen(const QRect& place, const QList<QRect>& screens) {
    const QRect titleBar(place.topLeft(), QSize(place.width(), kReachableHeight));
    for (const QRect& screen : screens) {
        const QRect onScreen = titleBar.intersected(screen);
        // The min lets a window smaller than the required piece pass when it lies wholly on the
        // screen.
        if (onScreen.width() >= std::min(kReachableWidth, place.width()) &&
            onScreen.height() >= std::min(kReachableHeight, place.height())) {
            return true;
        }
    }
    return false;
}
