// How often one source address may announce, and how many different hosts: the HTTP threads
// ask before an announcement is queued. Thread-safe; bounded in memory.
#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <mutex>
#include <unordered_map>

// The most source addresses tracked at once; beyond it, sources idle for a day are forgotten,
// and while none is, a new source is refused.
inline constexpr std::size_t kMaxTrackedSources = 100000;

enum class RateVerdict {
    Admitted,
    TooManyAnnouncements,  // more than the announcements per hour
    TooManyHosts,          // a new host beyond the hosts per source per day
    TooManySources,        // the table of sources is full
};

class RateLimits {
public:
    RateLimits(int announcementsPerHour, int hostsPerSource);

    // Counts one announcement of `host` (its address or name, with its port) from `source` at
    // `nowMs` (milliseconds since the epoch) and says whether it may be queued. An announcement
    // within the hourly number counts towards it also when its host is refused; a host the
    // source announced before within the day counts once towards the hosts.
    RateVerdict Admit(quint32 source, const QString& host, qint64 nowMs);

private:
    struct Source {
        std::deque<qint64> times;  // the announcements of the last hour, oldest first
        qint64 dayStart = 0;       // when `hosts` began
        QSet<QString> hosts;
        qint64 lastMs = 0;
    };
    void ForgetIdleSources(qint64 nowMs);

    const int perHour_;
    const int hostsPerSource_;
    std::mutex mutex_;
    std::unordered_map<quint32, Source> sources_;
};
