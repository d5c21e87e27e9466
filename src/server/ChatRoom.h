#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "server/RoomLog.h"
#include "server/TUser.h"

namespace quill {

class Console;

// The chat's rules: users in registry order, named by their first line,
// each with a whole line taking one turn per cycle, every relay line shown
// on the console and appended once to the room log that all named users read.
// It knows nothing of waits or sends; the server loop drives it.
class ChatRoom {
 public:
  using Clock = std::chrono::steady_clock;

  ChatRoom(UserRegistry& registry, Console& console);

  UserRegistry& registry() { return registry_; }
  RoomLog& log() { return log_; }
  RoomLog::Position logEnd() const { return log_.end(); }

  // A new connection: last in the registry, named once its first line is in.
  void add(std::shared_ptr<TUser> user);

  // The user has something to read; it takes a turn in the next cycle.
  void wantTurn(TUser& user);
  bool turnsDue() const { return !turns_.empty(); }
  // Some user has a whole line waiting for a turn still.
  bool linesWaiting() const { return linesWaiting_; }

  // The cycle's turns: first every connection whose name line is in is named
  // and announced, so that it gets every line of the cycle; then each user
  // with a line (or whose connection ended) takes one turn, in registry order.
  void takeTurns(std::span<char> scratch, Clock::time_point now);

  void drop(TUser& user, TUser::LeaveReason reason);
  bool anyLeaving() const { return anyLeaving_; }

  // Removes the users that left, each reported on the console; `onRemoved`
  // runs for each before it goes, while its stream is still open.
  void reap(const std::function<void(TUser&)>& onRemoved);

 private:
  void sortTurns();
  void name(TUser& user, std::span<char> scratch, Clock::time_point now);
  void takeTurn(TUser& user, std::span<char> scratch);
  bool read(TUser& user, std::span<char> scratch);
  void relay(TUser& sender, const std::string& text);
  void reportLeaving(const TUser& user);

  // The two places where network text becomes console text.
  void announce(const char16_t* what, const TUser& user);
  static Text relayConsoleLine(const TUser& sender, const std::string& text);

  UserRegistry& registry_;
  Console& console_;
  RoomLog log_;
  std::vector<TUser*> turns_;
  std::vector<TUser*> taking_;  // the list being worked through; kept for its memory
  bool linesWaiting_ = false;
  bool anyLeaving_ = false;
};

}  // namespace quill
