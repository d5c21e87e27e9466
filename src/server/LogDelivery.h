#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/WorkerPool.h"
#include "server/UserConnection.h"

namespace quill {

class ChatRoom;
class TUser;

// Sends the room log to its readers and judges the ones that do not read.
// A reader more than kMaxBehindBytes behind the log's end is dropped once its
// socket has taken nothing for kStallLimit; one that keeps taking bytes is
// never dropped, however far behind a burst has left it, since the burst is
// in the log once and no larger than what the server received.
class LogDelivery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kStallLimit{2};

  explicit LogDelivery(unsigned helpers);

  // After each send of the main thread's share: whether the user now waits
  // for its socket to drain.
  using OnSent = std::function<void(TUser&, UserConnection::SendOutcome)>;

  // One send to every reader that is behind and whose socket can take bytes.
  void flush(ChatRoom& room, Clock::time_point now, const OnSent& onSent);

  // Drops the readers that have stalled too far behind; the time the next
  // one would be due, if any is behind that far.
  std::optional<Clock::time_point> judge(ChatRoom& room, Clock::time_point now);

  // Frees the log's front up to the slowest reader that is left.
  static void releaseRead(ChatRoom& room);

 private:
  // The pass's work in small sends, bytes included.
  std::size_t work(const RoomLog& log) const;

  WorkerPool helpers_;
  std::vector<TUser*> sending_;
  std::vector<UserConnection::SendOutcome> outcomes_;
};

}  // namespace quill
