#include "history/passrecord.h"

#include <algorithm>

namespace {

// The longest ping kept: a sighting's ping is an int, and no reply waits this long.
constexpr qint64 kMaxPingMs = qint64(1) << 30;

}  // namespace

PassRecord PassRecordOf(const ScanPass& pass, qint64 time) {
    PassRecord record;
    record.time = time;
    AddToRecord(record, pass);
    return record;
}

void AddToRecord(PassRecord& record, const ScanPass& pass) {
    record.hostsQueried += pass.hostsQueried;
    record.queried.insert(record.queried.end(), pass.queried.cbegin(), pass.queried.cend());
    record.sightings.reserve(record.sightings.size() + pass.replies.size());
    for (const PassReply& answer : pass.replies) {
        record.sightings.push_back(Sighting{
            answer.server, static_cast<int>(std::clamp<qint64>(answer.pingMs, 0, kMaxPingMs))});
    }
}
