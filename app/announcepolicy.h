// When a game server on this computer is announced to the community's list server: after a pass
// in which it answered, at most once per interval (10 minutes), and only while the player has
// switched the announcement on. Pure: fed the pass value, the setting and the time; the request
// itself is sources/announcement's.
#pragma once

#include <QtGlobal>
#include <chrono>
#include <optional>

struct ScanPass;

// The least time between two announcements.
inline constexpr std::chrono::seconds kAnnounceInterval{600};

// Whether `pass` got a reply from this computer: from an address of 127.0.0.0/8, such as
// 127.0.0.1, where "localhost" in the host list is sent its query. Replies come only from
// addresses the pass queried.
bool PassSawThisComputer(const ScanPass& pass);

class AnnouncePolicy {
public:
    explicit AnnouncePolicy(std::chrono::seconds interval = kAnnounceInterval);

    // Whether to announce after `pass`, at `nowUtc` (seconds since 1970-01-01 UTC): the
    // announcement is on, the pass saw this computer, and none was made within the interval
    // before `nowUtc` (a clock set back before the last one starts the count anew).
    bool ShouldAnnounce(const ScanPass& pass, bool enabled, qint64 nowUtc) const;

    // An announcement was made (or tried: a list server that failed is not asked again sooner)
    // at `nowUtc`.
    void Announced(qint64 nowUtc);

private:
    std::chrono::seconds interval_;
    std::optional<qint64> lastUtc_;
};
