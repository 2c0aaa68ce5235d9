#include "servers/serverwindowsettings.h"

#include <array>
#include <utility>

#include "core/inifile.h"
#include "core/settings.h"
#include "servers/servertablemodel.h"

namespace {

constexpr QByteArrayView kSection = "servers";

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
        if (c.category() != QChar::Other_Control) {
            kept += c;
        }
    }
    kept = kept.trimmed();
    if (kept.size() > kMaxKeptFilterChars) {
        kept.truncate(kMaxKeptFilterChars);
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
    const std::optional<int> x = IntValue(ini, "x");
    const std::optional<int> y = IntValue(ini, "y");
    const std::optional<int> width = IntValue(ini, "width");
    const std::optional<int> height = IntValue(ini, "height");
    if (x && y && width && height && *width > 0 && *height > 0) {
        settings.place = QRect(*x, *y, *width, *height);
    }
    settings.maximized = SettingFlag(ini, kSection, "maximized").value_or(false);
    constexpr qint64 kDay = 86400;
    settings.chartSeconds = OfferedSeconds(ini, "chartperiod", {kDay, 7 * kDay, 30 * kDay})
                                .value_or(settings.chartSeconds);
    settings.chartsOfAll =
        ini.Value(kSection, "chartsof").value_or(QByteArray()).trimmed() == "all";
    const QByteArray column = ini.Value(kSection, "sortcolumn").value_or(QByteArray()).trimmed();
    for (const auto& [index, name] : kColumnNames) {
        if (column == name) {
            settings.sortColumn = index;
        }
    }
    const QByteArray order = ini.Value(kSection, "sortorder").value_or(QByteArray()).trimmed();
    if (order == "ascending") {
        settings.sortOrder = Qt::AscendingOrder;
    }
    settings.filterText =
        KeptFilterText(QString::fromUtf8(ini.Value(kSection, "filter").value_or(QByteArray())));
    settings.hasPlayers = SettingFlag(ini, kSection, "hasplayers").value_or(false);
    settings.favouritesOnly = SettingFlag(ini, kSection, "favouritesonly").value_or(false);
    settings.seenWithin =
        OfferedSeconds(ini, "seenwithin", {0, 3600, kDay, 7 * kDay, 30 * kDay}).value_or(0);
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
        ini.SetValue(kSection, "x", place(&QRect::x));
        ini.SetValue(kSection, "y", place(&QRect::y));
        ini.SetValue(kSection, "width", place(&QRect::width));
        ini.SetValue(kSection, "height", place(&QRect::height));
        ini.SetValue(kSection, "maximized", flag(settings.maximized));
        ini.SetValue(kSection, "chartperiod", number(settings.chartSeconds));
        ini.SetValue(kSection, "chartsof", settings.chartsOfAll ? "all" : "selected");
        QByteArray column;
        for (const auto& [index, name] : kColumnNames) {
            if (index == settings.sortColumn) {
                column = name;
            }
        }
        ini.SetValue(kSection, "sortcolumn", column);
        ini.SetValue(kSection, "sortorder",
                     settings.sortOrder == Qt::AscendingOrder ? "ascending" : "descending");
        ini.SetValue(kSection, "filter", KeptFilterText(settings.filterText).toUtf8());
        ini.SetValue(kSection, "hasplayers", flag(settings.hasPlayers));
        ini.SetValue(kSection, "favouritesonly", flag(settings.favouritesOnly));
        ini.SetValue(kSection, "seenwithin", number(settings.seenWithin));
    });
}

bool PlaceIsOnScreen(const QRect& place, const QList<QRect>& screens) {
    const QRect titleBar(place.topLeft(), QSize(place.width(), kReachableHeight));
    for (const QRect& screen : screens) {
        const QRect onScreen = titleBar.intersected(screen);
        if (onScreen.width() >= std::min(kReachableWidth, place.width()) &&
            onScreen.height() >= std::min(kReachableHeight, place.height())) {
            return true;
        }
    }
    return false;
}
