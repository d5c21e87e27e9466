#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Buffer.h"

namespace quill {

// Limits on what one user may hold in the server's memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxQueuedOutputBytes = std::size_t{1024} * 1024;

// The non-blocking byte traffic of one user's connection: an input buffer
// that yields whole chat lines, an output queue flushed by one send per call.
// Readiness comes from the server loop's poller (edge-triggered), so the
// flags below remember what the last event said until a call hits EAGAIN.
class UserConnection {
 public:
  explicit UserConnection(int fd) : fd_(fd) {}

  void markReadable() { readable_ = true; }
  void markWritable() { writable_ = true; }

  enum class ReadOutcome { Idle, Read, Ended, LineTooLong };

  // Reads what waits on the socket, but only while no whole line is buffered:
  // a flooding sender is then held back by its own TCP window. The bytes land
  // in `scratch` first, so a user holds only as much memory as it has sent.
  ReadOutcome readIfNeeded(std::span<char> scratch);

  bool hasWholeLine() const { return lineEnd_ != std::string_view::npos; }
  bool ended() const { return ended_; }
  bool wantsRead() const { return readable_ && !ended_ && !hasWholeLine(); }

  // The next whole line (CRs dropped), or the unterminated rest once the
  // connection has ended; nullopt when neither is there.
  std::optional<std::string> takeLine();

  // Queues bytes for the peer; false once the queue would pass its cap.
  bool queue(std::string_view bytes);
  bool hasOutput() const { return !output_.empty(); }
  bool canFlush() const { return writable_ && hasOutput() && !failed_; }

  enum class FlushOutcome { Done, Blocked, Failed };

  // One send of everything queued; what the socket does not take stays.
  FlushOutcome flush();

 private:
  void findLineEnd();

  int fd_;
  Buffer input_;
  Buffer output_;
  std::size_t lineEnd_ = std::string_view::npos;
  bool readable_ = false;
  bool writable_ = true;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace quill
