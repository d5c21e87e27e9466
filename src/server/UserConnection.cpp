#include "server/UserConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/LineCodec.h"
#include "platform/TSocket.h"

namespace quill {

namespace {

// A drained buffer gives back any memory above this: thousands of idle users
// must not each keep what one large burst once needed, but a busy user must
// not pay for a new buffer in every cycle either.
constexpr std::size_t kIdleCapacity = std::size_t{64} * 1024;
// Pieces per send: a send takes at most what the socket's buffer holds, far
// less than this many log blocks.
constexpr std::size_t kPiecesPerSend = 64;

}  // namespace

void UserConnection::findLineEnd(std::size_t from) {
  const std::size_t end = line_codec::findLineEnd(input_.readable().substr(from));
  lineEnd_ = end == std::string_view::npos ? end : from + end;
}

UserConnection::ReadOutcome UserConnection::readIfNeeded(const TSocket& socket, std::span<char> scratch) {
  if (!wantsRead()) {
    return ReadOutcome::Idle;
  }
  ssize_t got;
  do {
    got = ::recv(socket.fd(), scratch.data(), scratch.size(), MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    readable_ = false;
    return ReadOutcome::Idle;
  }
  if (got <= 0) {
    ended_ = true;
    input_.shrinkIfIdle(kIdleCapacity);
    return ReadOutcome::Ended;
  }
  // A CR is never part of a line: it takes no room and counts for nothing.
  const std::size_t scannedUpTo = input_.readableBytes();
  char* const to = input_.prepareWrite(static_cast<std::size_t>(got));
  const char* const kept = std::remove_copy(scratch.data(), scratch.data() + got, to, '\r');
  input_.commitWrite(static_cast<std::size_t>(kept - to));
  findLineEnd(scannedUpTo);
  const std::size_t pendingLine = hasWholeLine() ? lineEnd_ : input_.readableBytes();
  return pendingLine >= kMaxLineBytes ? ReadOutcome::LineTooLong : ReadOutcome::Read;
}

std::optional<std::string> UserConnection::takeLine() {
  if (hasWholeLine()) {
    std::string line(input_.readable().substr(0, lineEnd_));
    input_.retrieve(lineEnd_ + 1);
    findLineEnd(0);
    if (!hasWholeLine()) {
      input_.shrinkIfIdle(kIdleCapacity);
    }
    return line;
  }
  if (ended_ && !input_.empty()) {
    std::string line(input_.readable());
    input_.retrieveAll();
    input_.shrinkIfIdle(0);
    return line;
  }
  return std::nullopt;
}

void UserConnection::startReceiving(RoomLog::Position position, Clock::time_point now) {
  position_ = position;
  lastTaken_ = now;
  receiving_ = true;
}

UserConnection::SendOutcome UserConnection::send(const TSocket& socket, const RoomLog& log, Clock::time_point now) {
  std::array<iovec, kPiecesPerSend> pieces;
  while (position_ < log.end()) {
    msghdr message{};
    message.msg_iov = pieces.data();
    message.msg_iovlen = log.gather(position_, pieces);
    std::size_t offered = 0;
    for (std::size_t i = 0; i < message.msg_iovlen; ++i) offered += pieces[i].iov_len;
    ssize_t sent;
    do {
      sent = ::sendmsg(socket.fd(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      writable_ = false;
      return SendOutcome::Blocked;
    }
    if (sent < 0) {
      receiving_ = false;
      return SendOutcome::Failed;
    }
    if (sent > 0) {
      lastTaken_ = now;
    }
    position_ += static_cast<RoomLog::Position>(sent);
    if (static_cast<std::size_t>(sent) < offered) {
      writable_ = false;  // the socket took less than all: wait for it to drain
      return SendOutcome::Blocked;
    }
  }
  return SendOutcome::Done;
}

}  // namespace quill
