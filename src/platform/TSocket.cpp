#include "platform/TSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quill {

namespace {

sockaddr_in ipv4Address(std::uint32_t ip, std::int32_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ip);
  // Higher bits are dropped, not rejected: 65537 becomes port 1.
  address.sin_port = htons(static_cast<std::uint16_t>(static_cast<std::uint32_t>(port) & 0xFFFFu));
  return address;
}

// One byte looked at without taking it or waiting: 1, 0 at the peer's close,
// -1 with errno set otherwise.
ssize_t peekByte(int fd) {
  char byte = 0;
  ssize_t got;
  do {
    got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool setFlag(int fd, int level, int option) {
  const int one = 1;
  return ::setsockopt(fd, level, option, &one, sizeof one) == 0;
}

}  // namespace

std::shared_ptr<TSocket> TSocket::CreateTCP() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_shared<TSocket>(fd);
}

// Urgent data stays an ordinary byte of the stream: left out of line, it
// would hide behind a mark that the system's count of waiting bytes stops at.
// A listener passes the option on to the sockets it accepts.
TSocket::TSocket(int fd) : fd_(fd) {
  setFlag(fd_, SOL_SOCKET, SO_OOBINLINE);
  cachePeerAddress();
}

TSocket::~TSocket() { Close(); }

void TSocket::cachePeerAddress() {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET) {
    remoteIp_ = ntohl(peer.sin_addr.s_addr);
  }
}

bool TSocket::Bind(std::int32_t port) {
  const sockaddr_in address = ipv4Address(INADDR_ANY, port);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool TSocket::Listen(int backlog) { return ::listen(fd_, backlog) == 0; }

std::shared_ptr<TSocket> TSocket::Accept(int timeoutMs) {
  // Cleared so that a timeout, which sets no errno, can be told from a failed accept by the 0 left
  // behind.
  errno = 0;
  pollfd pending{fd_, POLLIN, 0};
  if (::poll(&pending, 1, timeoutMs) <= 0 || (pending.revents & POLLIN) == 0) {
    return nullptr;
  }
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_shared<TSocket>(fd);
}

bool TSocket::Connect(std::uint32_t ip, std::int32_t port) {
  const sockaddr_in address = ipv4Address(ip, port);
  if (ip == 0) {
    return false;  // no destination: never let the system pick the local host
  }
  int result;
  do {
    result = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return false;
  }
  cachePeerAddress();
  return true;
}

int TSocket::Recv(void* buffer, int count, int flags) {
  ssize_t got;
  do {
    got = ::recv(fd_, buffer, static_cast<std::size_t>(count), flags);
  } while (got < 0 && errno == EINTR);
  // An orderly close, an error and, on a non-blocking socket, no data yet all read as 0 here.
  return got < 0 ? 0 : static_cast<int>(got);
}

int TSocket::Send(const void* buffer, int count, int flags) {
  ssize_t sent;
  do {
    sent = ::send(fd_, buffer, static_cast<std::size_t>(count), flags | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // May be less than count, so a caller that needs all bytes sent must loop.
  return sent < 0 ? 0 : static_cast<int>(sent);
}

int TSocket::ReadAvail() const {
  int count = 0;
  if (::ioctl(fd_, FIONREAD, &count) == 0 && count > 0) {
    return count;
  }
  // The system's count stops at an urgent mark on a socket that keeps urgent
  // data out of line; a peek is not held up by it.
  return peekByte(fd_) > 0 ? 1 : 0;
}

bool TSocket::PeerClosed() const {
  // A peeked byte says the peer is still there or has left something to read;
  // a zero-byte result is its orderly close, any error but "would block" a
  // reset or a socket that is no longer usable.
  const ssize_t got = peekByte(fd_);
  if (got >= 0) {
    return got == 0;
  }
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

bool TSocket::setNonBlocking() {
  // The current flags are read first because F_SETFL replaces the whole set.
  const int flags = ::fcntl(fd_, F_GETFL);
  return flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool TSocket::setNoDelay() { return setFlag(fd_, IPPROTO_TCP, TCP_NODELAY); }

// Matters only for a Bind made after it.
bool TSocket::setReuseAddress() { return setFlag(fd_, SOL_SOCKET, SO_REUSEADDR); }

void TSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second Close, such as the destructor's, do nothing; otherwise it could close an
    // unrelated descriptor that reused the number.
    fd_ = -1;
  }
}

TSocket::AcceptResult TSocket::acceptPending() {
  AcceptResult result;
  result.socket = Accept(0);
  result.error = result.socket ? 0 : errno;
  return result;
}

// 0x01020304 gives 1.2.3.4.
Text dottedIp(std::uint32_t ip) {
  Text dotted;
  for (int shift = 24; shift >= 0; shift -= 8) {
    dotted += IntToStr(static_cast<std::int32_t>((ip >> shift) & 0xFFu));
    if (shift > 0) {
      dotted += u'.';
    }
  }
  return dotted;
}

}  // namespace quill
