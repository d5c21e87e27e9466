#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

#include "DeliveryReader.h"
#include "EpollSet.h"
#include "LineCodec.h"
#include "Options.h"
#include "SendSchedule.h"
#include "ShardStats.h"
#include "ShardUser.h"
#include "SharedRunState.h"
#include "UserConnector.h"
#include "UserWriter.h"
#include "platform/UniqueFd.h"

namespace quill::bench {

// The users one client thread drives: their connects, their sends and every
// byte they read, all on one epoll set so a thread serves thousands of users.
class UserShard {
 public:
  UserShard(const Options& options, SharedRunState& shared, std::vector<std::uint32_t> userIds, sockaddr_in server);
  // The parts hold references into the shard.
  UserShard(const UserShard&) = delete;
  UserShard& operator=(const UserShard&) = delete;

  // The thread body; returns once the coordinator moves to Phase::Done.
  void run();
  // Called from the coordinator so the thread notices a phase change at once.
  void wake() const;
  // The socket of a user of this shard (the coordinator sends probes on it
  // while the shard itself does not write).
  int descriptorOf(std::uint32_t userId) const;
  const ShardStats& stats() const { return stats_; }

 private:
  void dispatch(std::uint64_t tag, std::uint32_t events);
  void startSending();
  void sendDueLines();
  void leaveAll();

  const Options& options_;
  SharedRunState& shared_;
  LineCodec codec_;
  std::vector<ShardUser> users_;
  ShardStats stats_;
  EpollSet epoll_;
  UniqueFd wakeup_;
  UserWriter writer_;
  DeliveryReader reader_;
  SendSchedule schedule_;
  UserConnector connector_;
  bool left_ = false;
};

}  // namespace quill::bench
