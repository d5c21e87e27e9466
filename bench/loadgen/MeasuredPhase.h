#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "Options.h"
#include "Report.h"
#include "RunWaiter.h"
#include "ShardPool.h"
#include "SharedRunState.h"

namespace quill::bench {

// The part of a run the figures come from, after the set-up: the send phase
// and its collection, the leave mode's sweep and rejoin, or the idle spell.
// Sets the report's status and wall time.
class MeasuredPhase {
 public:
  MeasuredPhase(const Options& options, SharedRunState& shared, ShardPool& shards, RunWaiter& waiter,
                sockaddr_in server, std::uint64_t deadlineNs);

  void run(Report& report);

 private:
  std::string sendAndCollect(Report& report);
  std::string leaveAndCollect(Report& report);
  void watchIdle(Report& report);
  std::string statusAfter(Wait wait) const;

  const Options& options_;
  SharedRunState& shared_;
  ShardPool& shards_;
  RunWaiter& waiter_;
  sockaddr_in server_;
  std::uint64_t deadlineNs_;
};

}  // namespace quill::bench
