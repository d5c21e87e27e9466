#pragma once

#include <cstdint>
#include <functional>

#include "SharedRunState.h"

namespace quill::bench {

enum class Wait { Met, Deadline, Closed, Quiet };

// How the coordinator waits on the shards: it polls their shared counters,
// so a wait ends by its own deadline even when the shards stop moving.
class RunWaiter {
 public:
  static constexpr std::uint64_t kPollNs = 200'000;

  explicit RunWaiter(const SharedRunState& shared) : shared_(shared) {}

  // With --on-close count (and in the leave mode) a closed user is counted
  // instead of ending the wait.
  void countDrops(bool on) { countingDrops_ = on; }
  Wait until(const std::function<bool()>& condition, std::uint64_t untilNs, std::uint64_t quietNs = 0) const;

 private:
  const SharedRunState& shared_;
  bool countingDrops_ = false;
};

}  // namespace quill::bench
