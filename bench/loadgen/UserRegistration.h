#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Options.h"
#include "RunWaiter.h"
#include "ShardPool.h"
#include "SharedRunState.h"

namespace quill::bench {

// The set-up: connect every user and make sure the server has registered
// every one before anything is measured. A failure comes back as the status
// the run ends with.
class UserRegistration {
 public:
  UserRegistration(const Options& options, SharedRunState& shared, const ShardPool& shards, const RunWaiter& waiter,
                   std::uint64_t deadlineNs);

  std::optional<std::string> connectAndRegister();

 private:
  std::uint32_t registeredWhenAllOf(std::uint32_t users) const;
  std::optional<std::string> connectUpTo(std::uint32_t users);
  std::optional<std::string> probeUntilRegistered(std::uint32_t needed, std::uint32_t& round);
  std::optional<std::string> settle(std::uint32_t lastRound);
  bool sendProbe(std::uint32_t round) const;

  const Options& options_;
  SharedRunState& shared_;
  const ShardPool& shards_;
  const RunWaiter& waiter_;
  std::uint64_t deadlineNs_;
};

}  // namespace quill::bench
