#pragma once

#include <functional>
#include <string>

#include "support/Deadline.h"
#include "support/DeliveryLedger.h"

namespace quill::test {

// Reads the relay lines of a connection into a ReceivedLog and keeps no more
// of the bytes than an unfinished line, so that a reader can take megabytes.
// It does not own the descriptor.
class RelayReader {
 public:
  explicit RelayReader(int fd) : fd_(fd) {}

  using Goal = std::function<bool(const ReceivedLog&)>;

  // Reads until `goal` holds for `log`, the connection ends or the deadline
  // passes; whether the goal was reached.
  bool readUntil(ReceivedLog& log, const Goal& goal, Deadline deadline = Deadline());
  // Reads until the connection ends; whether it did before the deadline.
  bool readToEnd(ReceivedLog& log, Deadline deadline = Deadline());

  bool ended() const { return ended_; }

 private:
  // One wait for bytes and what whole lines they complete.
  void pump(ReceivedLog& log, int timeoutMs);

  int fd_;
  bool ended_ = false;
  std::string partial_;
};

// A goal: at least `count` lines in the log.
RelayReader::Goal atLeastLines(std::size_t count);

}  // namespace quill::test
