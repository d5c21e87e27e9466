#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "server/UserConnection.h"

namespace quill {

class TSocketStream;

// One connected user: the stream of its connection and the name its first
// line gave, with the traffic state the server keeps for it.
class TUser {
 public:
  enum class Phase { Naming, Chatting, Leaving };
  enum class LeaveReason { None, Disconnected, OutputQueueFull, LineTooLong };

  // `order` is the user's place in acceptance order.
  TUser(std::shared_ptr<TSocketStream> stream, std::uint64_t order);
  TUser(const TUser&) = delete;
  TUser& operator=(const TUser&) = delete;

  std::shared_ptr<TSocketStream> stream;
  Text name;

  std::uint64_t order() const { return order_; }
  Phase phase() const { return phase_; }
  LeaveReason leaveReason() const { return leaveReason_; }
  UserConnection& connection() { return connection_; }
  const UserConnection& connection() const { return connection_; }

  // The name in its wire form, ": " included, ready to lead relay lines.
  const std::string& relayPrefix() const { return relayPrefix_; }

  void takeName(const std::string& nameBytes);
  // Marks the user for removal after the current pass; the first reason wins.
  void leave(LeaveReason reason);

  // Bookkeeping of the room's turn list and of the loop's poller.
  bool inTurnList = false;
  bool watchingWritable = false;

 private:
  std::uint64_t order_;
  Phase phase_ = Phase::Naming;
  LeaveReason leaveReason_ = LeaveReason::None;
  UserConnection connection_;
  std::string relayPrefix_;
};

// The server's users in acceptance order, one shared reference per record.
using UserRegistry = std::vector<std::shared_ptr<TUser>>;

}  // namespace quill
