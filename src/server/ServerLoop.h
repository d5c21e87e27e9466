#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Poller.h"
#include "platform/WorkerPool.h"
#include "server/TUser.h"

namespace quill {

class Console;
class TSocketStream;

// The chat server's cycle. Each cycle takes at most one new user, gives every
// user with a whole line (or a finished connection) one turn in registry
// order, relays each line to every named user, flushes each user's queue with
// one send, reaps the users that left, and waits for sockets for at most
// 10 ms (not at all while a turn is due). No peer is ever waited on alone.
// Everything runs on the loop's thread except the sends of a large flush,
// which helper threads share while the loop waits for them.
class ServerLoop {
 public:
  ServerLoop(std::shared_ptr<TSocketStream> listener, UserRegistry& registry, Console& console);
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  static constexpr int kMaxWaitMs = 10;
  // While lines keep coming, the cycles of at least this long share one flush.
  static constexpr std::chrono::microseconds kFlushIntervalUnderLoad{500};

  void runCycle();
  [[noreturn]] void runForever();

 private:
  void acceptStep();
  void admit(std::shared_ptr<TSocketStream> stream);
  void refusePendingConnection();
  void watchListener(bool watch);
  void turnStep();
  void takeTurn(TUser& user);
  void relay(TUser& sender, const std::string& text);
  void flushStep();
  void afterFlush(TUser& user, UserConnection::FlushOutcome outcome);
  void watchWritable(TUser& user, bool watch);
  void reapStep();
  void remove(TUser& user);
  void waitStep();
  void handleEvent(const epoll_event& event);

  void wantTurn(TUser& user);
  void wantFlush(TUser& user);
  void announce(const char16_t* what, const TUser& user);
  void reportLeaving(const TUser& user);

  std::shared_ptr<TSocketStream> listener_;
  UserRegistry& registry_;
  Console& console_;
  Poller poller_;
  WorkerPool helpers_;
  std::uint64_t nextOrder_ = 0;
  std::vector<char> readScratch_;
  std::vector<TUser*> turns_;
  std::vector<TUser*> flushes_;
  // The list being worked through; kept to reuse its memory.
  std::vector<TUser*> taking_;
  std::vector<TUser*> sending_;
  std::vector<UserConnection::FlushOutcome> outcomes_;
  bool anyLeaving_ = false;
  std::chrono::steady_clock::time_point lastFlushEnd_{};
  std::chrono::steady_clock::duration lastFlushTook_{};
  bool linesDue_ = false;  // some user has a whole line waiting for its turn
  int reserveFd_ = -1;
  bool listenerWatched_ = false;
  bool listenerReady_ = false;
  std::chrono::steady_clock::time_point acceptPausedUntil_{};
};

}  // namespace quill
