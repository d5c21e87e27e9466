#include "RunWaiter.h"

#include "Clock.h"

namespace quill::bench {

// Polls `condition` until it holds, the deadline passes, a user's connection
// closes, or (with quietNs) no delivery arrived for that long.
Wait RunWaiter::until(const std::function<bool()>& condition, std::uint64_t untilNs, std::uint64_t quietNs) const {
  std::uint64_t lastDelivered = shared_.delivered.load();
  std::uint64_t lastProgressNs = monotonicNs();
  for (;;) {
    if (condition()) return Wait::Met;
    if (shared_.closed.load() > 0 && !countingDrops_) return Wait::Closed;
    const std::uint64_t now = monotonicNs();
    if (now >= untilNs) return Wait::Deadline;
    if (const std::uint64_t delivered = shared_.delivered.load(); delivered != lastDelivered) {
      lastDelivered = delivered;
      lastProgressNs = now;
    } else if (quietNs > 0 && now - lastProgressNs >= quietNs) {
      return Wait::Quiet;
    }
    napNs(kPollNs);
  }
}

}  // namespace quill::bench
