// The server window's status line: how many servers it shows, how many of them are online with
// how many players now, and how old its data is (the newest pass's time).
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "history/historyreader.h"

struct ServerTotals {
    int servers = 0;
    int online = 0;   // servers whose state is Online
    int players = 0;  // players present on them (an offline server's last players are not)
    // When the newest pass that the servers tell of began; 0 when none did.
    qint64 newestPass = 0;
};

ServerTotals TotalsOf(const std::vector<ServerSummary>& servers);

// "3 of 5 servers shown; 2 online with 7 players; newest pass 17:04" (the date too when the pass
// was not today, by `now`); "no pass recorded yet" when there is none.
QString StatusText(int shown, const ServerTotals& totals, qint64 now);
