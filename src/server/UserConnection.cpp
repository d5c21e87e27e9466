#include "server/UserConnection.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/LineCodec.h"

namespace quill {

namespace {

// A drained buffer gives back any memory above this: thousands of idle users
// must not each keep what one large burst once needed, but a busy user must
// not pay for a new buffer in every cycle either.
constexpr std::size_t kIdleCapacity = std::size_t{64} * 1024;

}  // namespace

void UserConnection::findLineEnd() { lineEnd_ = line_codec::findLineEnd(input_.readable()); }

UserConnection::ReadOutcome UserConnection::readIfNeeded(std::span<char> scratch) {
  if (!wantsRead()) {
    return ReadOutcome::Idle;
  }
  const ssize_t got = ::recv(fd_, scratch.data(), scratch.size(), MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    readable_ = errno == EINTR;
    return ReadOutcome::Idle;
  }
  if (got <= 0) {
    ended_ = true;
    input_.shrinkIfIdle(kIdleCapacity);
    return ReadOutcome::Ended;
  }
  input_.append(std::string_view(scratch.data(), static_cast<std::size_t>(got)));
  findLineEnd();
  const std::size_t pendingLine = hasWholeLine() ? lineEnd_ : input_.readableBytes();
  return pendingLine >= kMaxLineBytes ? ReadOutcome::LineTooLong : ReadOutcome::Read;
}

std::optional<std::string> UserConnection::takeLine() {
  std::string line;
  if (hasWholeLine()) {
    line_codec::appendLineBytes(input_.readable().substr(0, lineEnd_), line);
    input_.retrieve(lineEnd_ + 1);
    findLineEnd();
    if (!hasWholeLine()) {
      input_.shrinkIfIdle(kIdleCapacity);
    }
    return line;
  }
  if (ended_ && !input_.empty()) {
    line_codec::appendLineBytes(input_.readable(), line);
    input_.retrieveAll();
    return line;
  }
  return std::nullopt;
}

bool UserConnection::queue(std::string_view bytes) {
  if (failed_) {
    return true;  // nobody will read it; the user is already on its way out
  }
  if (output_.readableBytes() + bytes.size() > kMaxQueuedOutputBytes) {
    return false;
  }
  output_.append(bytes);
  return true;
}

UserConnection::FlushOutcome UserConnection::flush() {
  const std::string_view pending = output_.readable();
  const ssize_t sent = ::send(fd_, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    writable_ = errno == EINTR;
    return FlushOutcome::Blocked;
  }
  if (sent < 0) {
    failed_ = true;
    ended_ = true;
    output_.retrieveAll();
    output_.shrinkIfIdle(0);
    return FlushOutcome::Failed;
  }
  output_.retrieve(static_cast<std::size_t>(sent));
  if (output_.empty()) {
    output_.shrinkIfIdle(kIdleCapacity);
    return FlushOutcome::Done;
  }
  writable_ = false;  // the socket took less than all: wait for it to drain
  return FlushOutcome::Blocked;
}

}  // namespace quill
