#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Buffer.h"
#include "server/RoomLog.h"

namespace quill {

class TSocket;

// Limits on what one user may hold in the server's memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxBehindBytes = std::size_t{1024} * 1024;

// The non-blocking byte traffic of one user's connection: an input buffer
// that yields whole chat lines, and the user's read position in the room log.
// Readiness comes from the server loop's poller (edge-triggered), so the
// flags below remember what the last event said until a call hits EAGAIN.
// The socket is passed in each time: its descriptor has one owner.
class UserConnection {
 public:
  using Clock = std::chrono::steady_clock;

  void markReadable() { readable_ = true; }
  void markWritable() { writable_ = true; }

  enum class ReadOutcome { Idle, Read, Ended, LineTooLong };

  // Reads what waits on the socket, but only while no whole line is buffered:
  // a flooding sender is then held back by its own TCP window. The bytes land
  // in `scratch` first and only what is not a CR is kept, so a user holds
  // only as much memory as its lines need.
  ReadOutcome readIfNeeded(const TSocket& socket, std::span<char> scratch);

  bool hasWholeLine() const { return lineEnd_ != std::string_view::npos; }
  bool ended() const { return ended_; }
  bool wantsRead() const { return readable_ && !ended_ && !hasWholeLine(); }

  // The next whole line, or the unterminated rest once the connection has
  // ended; nullopt when neither is there.
  std::optional<std::string> takeLine();

  // From here on the user gets what is appended to the log after `position`.
  void startReceiving(RoomLog::Position position, Clock::time_point now);
  // Nothing more is sent to the user; its position holds the log no longer.
  void stopReceiving() { receiving_ = false; }
  bool receiving() const { return receiving_; }
  RoomLog::Position position() const { return position_; }
  std::size_t behind(const RoomLog& log) const { return static_cast<std::size_t>(log.end() - position_); }
  bool canSend(const RoomLog& log) const { return receiving_ && writable_ && position_ < log.end(); }
  // When the socket last took a byte (or the user began receiving).
  Clock::time_point lastTaken() const { return lastTaken_; }

  enum class SendOutcome { Done, Blocked, Failed };

  // One send of everything from the position to the log's end; what the
  // socket does not take waits for the next. A failed send stops receiving
  // and nothing else: the lines the user sent are still read.
  SendOutcome send(const TSocket& socket, const RoomLog& log, Clock::time_point now);

 private:
  void findLineEnd(std::size_t from);

  Buffer input_;
  std::size_t lineEnd_ = std::string_view::npos;
  RoomLog::Position position_ = 0;
  Clock::time_point lastTaken_{};
  bool readable_ = false;
  bool writable_ = true;
  bool ended_ = false;
  bool receiving_ = false;
};

}  // namespace quill
