#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Poller.h"
#include "server/AcceptGate.h"
#include "server/ChatRoom.h"
#include "server/LogDelivery.h"

namespace quill {

class Console;
class TSocketStream;

// The event machinery around the chat room. Each cycle waits for sockets,
// takes at most one new connection, lets the room take its turns, sends the
// room log to whoever can take it, drops the readers that stalled and reaps
// the users that left. The wait is 0 while a turn is due, at most 10 ms while
// something else is (a drop, a paused accept), and unbounded when nothing is.
// No peer is ever waited on alone. Everything runs on the loop's thread
// except the sends of a large flush, which helper threads share while the
// loop waits for them.
class ServerLoop {
 public:
  using Clock = std::chrono::steady_clock;
  // Where the loop reads the time for judging stalled readers; tests step it.
  using StallClock = std::function<Clock::time_point()>;

  ServerLoop(std::shared_ptr<TSocketStream> listener, UserRegistry& registry, Console& console,
             StallClock stallClock = Clock::now);
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  static constexpr int kMaxWaitMs = 10;
  // While lines keep coming, the cycles of at least this long share one flush.
  static constexpr std::chrono::microseconds kFlushIntervalUnderLoad{500};

  // False when the loop has no poller to wait on.
  bool ready() const { return poller_.valid() && gate_.watched(); }

  // One cycle; its wait lasts at most `longestWaitMs` when that is not -1
  // (a test that drives cycles must never block for good).
  void runCycle(int longestWaitMs = -1);
  [[noreturn]] void runForever();

  // How long the next wait may last (-1: no limit); for tests of idleness.
  int nextWaitMs() const;
  const RoomLog& roomLog() { return room_.log(); }

 private:
  void acceptStep();
  void admit(std::shared_ptr<TSocketStream> stream);
  bool flushDue() const;
  void flushStep();
  void afterSend(TUser& user, UserConnection::SendOutcome outcome);
  void watchWritable(TUser& user, bool watch);
  void reapStep();
  void remove(TUser& user);
  void waitStep(int longestWaitMs);
  void handleEvent(const epoll_event& event);

  ChatRoom room_;
  Console& console_;
  StallClock stallClock_;
  Poller poller_;
  AcceptGate gate_;
  LogDelivery delivery_;
  std::uint64_t nextOrder_ = 0;
  std::vector<char> readScratch_;
  RoomLog::Position flushedEnd_ = 0;  // the log's end at the last flush
  bool writableAgain_ = false;        // some blocked user's socket drained
  bool releaseDue_ = false;           // readers moved on: the log's front may go
  std::optional<Clock::time_point> nextDrop_;
  Clock::time_point lastFlushEnd_{};
  Clock::duration lastFlushTook_{};
};

}  // namespace quill
