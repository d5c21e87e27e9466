#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <vector>

#include "EpollSet.h"
#include "Options.h"
#include "ShardUser.h"
#include "SharedRunState.h"
#include "UserWriter.h"

namespace quill::bench {

// Connects a shard's users in id order, a bounded number in flight and only
// as far as the coordinator's allowance, and sends each its name line.
class UserConnector {
 public:
  UserConnector(const Options& options, SharedRunState& shared, sockaddr_in server, std::vector<ShardUser>& users,
                const EpollSet& epoll, UserWriter& writer);

  void startConnects();
  // The user's socket became writable or failed while connecting.
  void finishConnect(std::size_t index);

 private:
  void connectUser(std::size_t index);
  void sendName(ShardUser& user);

  const Options& options_;
  SharedRunState& shared_;
  sockaddr_in server_;
  std::vector<ShardUser>& users_;
  const EpollSet& epoll_;
  UserWriter& writer_;
  std::size_t nextToConnect_ = 0;
  unsigned connectsInFlight_ = 0;
};

}  // namespace quill::bench
