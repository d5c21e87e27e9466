#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Options.h"
#include "ShardStats.h"
#include "SharedRunState.h"
#include "UserShard.h"

namespace quill::bench {

// The client threads, one shard of users each, users dealt out round-robin.
// The coordinator steers them only through the shared phase.
class ShardPool {
 public:
  explicit ShardPool(SharedRunState& shared) : shared_(shared) {}
  ~ShardPool() { stop(); }
  ShardPool(const ShardPool&) = delete;
  ShardPool& operator=(const ShardPool&) = delete;

  void start(const Options& options, sockaddr_in server);
  // Moves every thread to Phase::Done and joins them.
  void stop();
  void setPhase(Phase phase);
  void wakeAll() const;
  int descriptorOf(std::uint32_t userId) const;
  // Only once stopped: the threads no longer write their counts.
  ShardStats total() const;

 private:
  SharedRunState& shared_;
  std::vector<std::unique_ptr<UserShard>> shards_;
  std::vector<std::jthread> threads_;
};

}  // namespace quill::bench
