/*
 * Keeps, for each source address, the times of its counted announcements and a set of hosts that
 * starts afresh a day after it began. Admit holds the mutex from start to end, and
 * ForgetIdleSources relies on that.
 */
#include "listd/ratelimits.h"

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;

}  // namespace

RateLimits::RateLimits(int announcementsPerHour, int hostsPerSource)
    : perHour_(announcementsPerHour), hostsPerSource_(hostsPerSource) {}

void RateLimits::ForgetIdleSources(qint64 nowMs) {
    std::erase_if(sources_,
                  [nowMs](const auto& entry) { return nowMs - entry.second.lastMs >= kDayMs; });
}

RateVerdict RateLimits::Admit(quint32 source, const QString& host, qint64 nowMs) {
    const std::lock_guard lock(mutex_);
    auto found = sources_.find(source);
    if (found == sources_.end()) {
        if (sources_.size() >= kMaxTrackedSources) {
            ForgetIdleSources(nowMs);
            if (sources_.size() >= kMaxTrackedSources) {
                return RateVerdict::TooManySources;
            }
        }
        found = sources_.emplace(source, Source{}).first;
    }
    Source& entry = found->second;
    entry.lastMs = nowMs;
    while (!entry.times.empty() && nowMs - entry.times.front() >= kHourMs) {
        entry.times.pop_front();
    }
    // A refused attempt is not added to the times. With a limit of 2 and announcements at minutes
    // 0 and 10, one at minute 59 is refused and one at minute 60 admitted.
    if (static_cast<qint64>(entry.times.size()) >= perHour_) {
        return RateVerdict::TooManyAnnouncements;
    }
    entry.times.push_back(nowMs);
    // A new source has a dayStart of 0, so its first announcement starts its day here.
    if (nowMs - entry.dayStart >= kDayMs) {
        entry.dayStart = nowMs;
        entry.hosts.clear();
    }
    if (!entry.hosts.contains(host)) {
        if (entry.hosts.size() >= hostsPerSource_) {
            return RateVerdict::TooManyHosts;
        }
        entry.hosts.insert(host);
    }
    return RateVerdict::Admitted;
}
