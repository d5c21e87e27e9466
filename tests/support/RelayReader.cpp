/*
 * Splits a connection's byte stream into lines and hands them to a log. readUntil() alternates
 * between testing its goal and calling pump(), which keeps an unfinished line in partial_ for the
 * next read; readToEnd() is the same loop with the end of the connection as its goal.
 */
#include "support/RelayReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

namespace quill::test {

namespace {

// Short enough that a reached goal or a passed deadline is noticed at once.
constexpr int kPollSliceMs = 50;

}  // namespace

void RelayReader::pump(ReceivedLog& log, int timeoutMs) {
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, timeoutMs) <= 0) {
    return;
  }
  std::array<char, 65536> chunk;
  const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
    ended_ = true;
    return;
  }
  if (got < 0) {
    return;
  }
  partial_.append(chunk.data(), static_cast<std::size_t>(got));
  std::size_t start = 0;
  for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', start)) {
    std::string_view line(partial_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // The view points into partial_, so the erase has to wait until the loop is done. "ab\ncd"
    // logs "ab", sets start to 3 and leaves "cd".
    log.take(line);
    start = end + 1;
  }
  partial_.erase(0, start);
}

bool RelayReader::readUntil(ReceivedLog& log, const Goal& goal, Deadline deadline) {
  // The goal is tested first, so a log that already meets it succeeds even after the deadline.
  while (!goal(log)) {
    if (ended_ || deadline.passed()) {
      return false;
    }
    pump(log, std::min(deadline.remainingMs(), kPollSliceMs));
  }
  return true;
}

bool RelayReader::readToEnd(ReceivedLog& log, Deadline deadline) {
  readUntil(
      log, [this](const ReceivedLog&) { return ended_; }, deadline);
  return ended_;
}

RelayReader::Goal atLeastLines(std::size_t count) {
  // One read can complete many lines, so an exact count could be jumped over.
  return [count](const ReceivedLog& log) { return log.lineCount() >= count; };
}

}  // namespace quill::test
