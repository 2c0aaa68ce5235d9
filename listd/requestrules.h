// What the HTTP side does with a request, without the HTTP library: which answer a method and
// path get, and whether an announcement's body is taken (form, address policy, limits).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "listd/addresspolicy.h"
#include "listd/announceform.h"
#include "listd/ratelimits.h"

enum class Route {
    ListText,     // GET or HEAD /list.txt
    UpdateText,   // GET or HEAD /update.php
    ServersJson,  // GET or HEAD /servers.json
    Announce,     // POST /announce
    NotFound,     // 404: any other path
    NotAllowed,   // 405: a known path with another method
};

struct RouteResult {
    Route route = Route::NotFound;
    const char* allow = nullptr;  // the Allow header's value for NotAllowed
};

// The route of `method` on `path` (the path without its query, as the HTTP library hands it).
// Paths compare byte for byte: nothing is unescaped or folded.
RouteResult RouteOfRequest(QByteArrayView method, QByteArrayView path);

struct AnnounceVerdict {
    int status = 400;  // 202 taken, 400 not an announcement or a refused address, 429 limits
    QString reason;    // one line of the program's own words
    std::optional<AnnouncedHost> host;  // set when taken; its IPv4 set where known without look-up
};

// Decides on an announcement from `source` with `body` at `nowMs`: the form (ParseAnnounceForm;
// an empty host is `source` itself), names settled at home ("localhost"; names that never resolve
// are refused), the address policy, then the limits (counted only for a well-formed, allowed
// announcement).
AnnounceVerdict DecideAnnouncement(quint32 source, QByteArrayView body, const AddressPolicy& policy,
                                   RateLimits& limits, qint64 nowMs);
