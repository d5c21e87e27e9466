#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Options.h"
#include "Report.h"
#include "ServerProcess.h"
#include "SharedRunState.h"
#include "UserShard.h"

namespace quill::bench {

// One bounded load run: connect everyone, make sure the server has registered
// everyone, send, collect, report. Every wait ends by the overall deadline.
class LoadRun {
 public:
  explicit LoadRun(Options options);
  ~LoadRun();
  LoadRun(const LoadRun&) = delete;
  LoadRun& operator=(const LoadRun&) = delete;

  Report execute();

 private:
  enum class Wait { Met, Deadline, Closed, Quiet };

  void startShards();
  void stopShards();
  void setPhase(Phase phase);
  Wait waitUntil(const std::function<bool()>& condition, std::uint64_t untilNs, std::uint64_t quietNs = 0) const;
  std::optional<std::string> connectAndRegister();
  std::uint32_t registeredWhenAllOf(std::uint32_t users) const;
  std::optional<std::string> connectUpTo(std::uint32_t users);
  std::optional<std::string> probeUntilRegistered(std::uint32_t needed, std::uint32_t& round);
  std::optional<std::string> settle(std::uint32_t lastRound);
  bool sendProbe(std::uint32_t round) const;
  std::string sendAndCollect(Report& report);
  std::string leaveAndCollect(Report& report);
  void watchIdle(Report& report);
  void fillTotals(Report& report) const;
  static void setServerCost(Report& report, CpuSample before, CpuSample after);

  Options options_;
  SharedRunState shared_;
  std::vector<std::unique_ptr<UserShard>> shards_;
  std::vector<std::jthread> threads_;
  std::optional<ServerProcess> server_;
  std::uint64_t deadlineNs_ = 0;
  bool countingDrops_ = false;  // during the send phase with --on-close count, and in the leave mode
};

}  // namespace quill::bench
