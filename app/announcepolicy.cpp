/*
 * Decides from loopback replies and the last stored time; ShouldAnnounce changes nothing, so
 * unless Announced follows an attempt, the next qualifying pass is approved too.
 */
#include "app/announcepolicy.h"

#include <algorithm>

#include "scan/scanpass.h"

namespace {

// 127.0.0.0/8, in host byte order.
constexpr quint32 kLoopbackNet = 0x7F000000u;
constexpr quint32 kLoopbackMask = 0xFF000000u;

}  // namespace

bool PassSawThisComputer(const ScanPass& pass) {
    return std::any_of(pass.replies.begin(), pass.replies.end(), [](const PassReply& reply) {
        return (reply.server.address & kLoopbackMask) == kLoopbackNet;
    });
}

AnnouncePolicy::AnnouncePolicy(std::chrono::seconds interval) : interval_(interval) {}

bool AnnouncePolicy::ShouldAnnounce(const ScanPass& pass, bool enabled, qint64 nowUtc) const {
    if (!enabled || !PassSawThisComputer(pass)) {
        return false;
    }
    // With interval 600 and last time 1000, 1599 is refused; 1600 and 999 are accepted.
    return !lastUtc_ || nowUtc < *lastUtc_ || nowUtc - *lastUtc_ >= interval_.count();
}

void AnnouncePolicy::Announced(qint64 nowUtc) {
    lastUtc_ = nowUtc;
}
