#include "ShardPool.h"

namespace quill::bench {

void ShardPool::start(const Options& options, sockaddr_in server) {
  std::vector<std::vector<std::uint32_t>> ids(options.threads);
  for (std::uint32_t user = 0; user < options.users; ++user) ids[user % options.threads].push_back(user);
  for (auto& shardIds : ids)
    shards_.push_back(std::make_unique<UserShard>(options, shared_, std::move(shardIds), server));
  for (auto& shard : shards_) threads_.emplace_back([&shard] { shard->run(); });
}

void ShardPool::stop() {
  setPhase(Phase::Done);
  threads_.clear();  // joins
}

void ShardPool::setPhase(Phase phase) {
  shared_.phase.store(phase, std::memory_order_release);
  wakeAll();
}

void ShardPool::wakeAll() const {
  for (const auto& shard : shards_) shard->wake();
}

// Users were dealt out by id modulo the shard count.
int ShardPool::descriptorOf(std::uint32_t userId) const {
  return shards_[userId % shards_.size()]->descriptorOf(userId);
}

ShardStats ShardPool::total() const {
  ShardStats total;
  for (const auto& shard : shards_) total.merge(shard->stats());
  return total;
}

}  // namespace quill::bench
