#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "LineCodec.h"
#include "Options.h"
#include "ShardStats.h"
#include "SharedRunState.h"
#include "platform/UniqueFd.h"

namespace quill::bench {

// The users one client thread drives: their connects, their sends and every
// byte they read, all on one epoll set so a thread serves thousands of users.
class UserShard {
 public:
  UserShard(const Options& options, SharedRunState& shared, std::vector<std::uint32_t> userIds, sockaddr_in server);

  // The thread body; returns once the coordinator moves to Phase::Done.
  void run();
  // Called from the coordinator so the thread notices a phase change at once.
  void wake() const;
  // The socket of a user of this shard (the coordinator sends probes on it
  // while the shard itself does not write).
  int descriptorOf(std::uint32_t userId) const;
  const ShardStats& stats() const { return stats_; }

 private:
  struct User {
    UniqueFd fd;
    std::uint32_t id = 0;
    bool connecting = false;
    bool open = false;
    bool registered = false;
    bool settled = false;
    bool sender = false;
    std::uint32_t nextSeq = 0;
    std::string partial;  // a line cut by the end of a read
    std::string pending;  // written lines the socket has not taken yet
    std::size_t pendingOffset = 0;
    bool tailPending = false;  // leave mode: the unfinished line is not all written yet
  };
  struct Due {
    std::uint64_t atNs;
    std::size_t user;
    bool operator>(const Due& other) const { return atNs > other.atNs; }
  };

  void startConnects();
  void connectUser(std::size_t index);
  void finishConnect(std::size_t index);
  void watch(std::size_t index, User& user);
  void closeUser(User& user);

  void dispatch(std::uint64_t tag, std::uint32_t events);
  void readAll(std::size_t index);
  void consume(std::size_t index, const char* data, std::size_t size, std::uint64_t nowNs);
  void handleLine(std::size_t index, std::string_view line, std::uint64_t nowNs);
  void handleData(std::size_t index, const ParsedLine& parsed, std::uint64_t nowNs);
  void handleProbe(User& user, const ParsedLine& parsed);

  void startSending();
  void flush(User& user);
  void appendBatch(User& user);
  void appendLine(User& user);
  void appendTail(User& user);
  void leaveAll();
  std::uint64_t dueNs(std::uint32_t userId, std::uint32_t seq) const;
  void sendDueLines();
  void armTimer(std::uint64_t atNs) const;

  const Options& options_;
  SharedRunState& shared_;
  LineCodec codec_;
  sockaddr_in server_;
  std::vector<User> users_;
  std::vector<std::uint32_t> lastSeqPlusOne_;  // [user * senderSlots_ + sender]
  std::uint32_t senderSlots_;
  std::size_t nextToConnect_ = 0;
  unsigned connectsInFlight_ = 0;
  bool sending_ = false;
  bool left_ = false;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> schedule_;
  std::vector<char> readBuffer_;
  UniqueFd epoll_;
  UniqueFd wakeup_;
  UniqueFd timer_;
  ShardStats stats_;
};

}  // namespace quill::bench
