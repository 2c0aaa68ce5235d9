// ScanPass: one finished scan pass as a plain value: when it began, how many hosts it queried,
// the addresses it sent its query to, and every server that answered. The scanner hands it over
// once a pass (Scanner::passCompleted); whatever keeps or judges passes (the history) includes
// this header, never the scanner's.
#pragma once

#include <QMetaObject>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "scan/serverrecord.h"

class QObject;
class Scanner;

// One server that answered the pass.
struct PassReply {
    ServerRecord server;  // its address and its reply's fields
    qint64 pingMs = 0;    // as Scanner::serverFound gave it
};

struct ScanPass {
    // When the pass began, in seconds since 1970-01-01 UTC, on the scanner's clock.
    qint64 beganUtc = 0;
    // How many hosts the pass queried: the lines of its host list once blank lines (empty or
    // spaces only) and duplicates (equal when A-Z are read as a-z) are removed, which is the list
    // the scanner goes through (HostList::Tidy, by the window's and zerv-query's passes alike;
    // Scanner::hostsCounted). Hosts whose name had no address count too: they were asked for.
    int hostsQueried = 0;
    // The IPv4 addresses (host byte order) the pass sent its query to, each once, in the order
    // of their first queries: whatever did not answer among them was asked and stayed silent.
    std::vector<quint32> queried;
    // Every server that answered before the pass ended, each address once, in the order the
    // replies came (late replies, after the pass, are not in it).
    std::vector<PassReply> replies;
};

// Calls `receive` with every pass `scanner` completes (Scanner::passCompleted), on the thread of
// `context`, for as long as `context` lives. For code that must not know the scanner itself.
QMetaObject::Connection ConnectPassCompleted(Scanner& scanner, const QObject* context,
                                             std::function<void(const ScanPass&)> receive);
