/*
 * Gives tests a raw TCP endpoint on loopback, made by connecting or by accepting from a listener.
 * Incoming bytes pass through pump into one buffer, which the waits search without removing
 * anything. Reading lines moves a cursor of its own, so waitFor and readLine can be mixed freely.
 */
#include "support/LoopbackPeer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "support/Loopback.h"
#include "support/Ports.h"

namespace quill::test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopbackIp);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

LoopbackPeer::LoopbackPeer(std::uint16_t port, int receiveBufferBytes) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connect, because TCP settles its window scaling in the handshake.
  if (fd_ >= 0 && receiveBufferBytes > 0) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  const sockaddr_in address = loopback(port);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) {
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
}

LoopbackPeer LoopbackPeer::adopt(int fd) {
  LoopbackPeer peer;
  peer.fd_ = fd;
  return peer;
}

// The source is left with -1, so one object alone closes the descriptor.
LoopbackPeer::LoopbackPeer(LoopbackPeer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      ended_(other.ended_),
      in_(std::move(other.in_)),
      lineCursor_(other.lineCursor_) {}

LoopbackPeer& LoopbackPeer::operator=(LoopbackPeer&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    ended_ = other.ended_;
    in_ = std::move(other.in_);
    lineCursor_ = other.lineCursor_;
  }
  return *this;
}

LoopbackPeer::~LoopbackPeer() { close(); }

void LoopbackPeer::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void LoopbackPeer::reset() {
  if (fd_ >= 0) {
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
    // orderly end.
    const linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  close();
}

bool LoopbackPeer::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into a false result instead of a SIGPIPE that ends the
    // test.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// False means no more bytes can come; a timeout with the connection still open gives true.
bool LoopbackPeer::pump(int timeoutMs) {
  if (fd_ < 0 || ended_) {
    return false;
  }
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, timeoutMs) <= 0) {
    return true;
  }
  char chunk[65536];
  // Does not block even if the readiness poll reported has gone by now.
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  if (got > 0) {
    in_.append(chunk, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    ended_ = true;
  }
  return !ended_;
}

const std::string& LoopbackPeer::received() {
  while (pump(0) && fd_ >= 0) {
    // pump also returns true when nothing came, so this second look is what ends the loop on a
    // quiet, open connection.
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) {
      break;
    }
  }
  return in_;
}

bool LoopbackPeer::waitFor(std::string_view needle, std::size_t from, Deadline deadline) {
  for (;;) {
    if (in_.size() >= from && in_.find(needle, from) != std::string::npos) {
      return true;
    }
    // Takes in what has arrived before it looks at the deadline.
    if (!pump(std::min(deadline.remainingMs(), 50)) || deadline.passed()) {
      // Searches once more, since the last pump may have brought the needle just as time ran out.
      return in_.size() >= from && in_.find(needle, from) != std::string::npos;
    }
  }
}

// With "ab\r\ncd" buffered, returns "ab" and moves the cursor to 4; "cd" stays unread until its
// line feed arrives.
std::optional<std::string> LoopbackPeer::readLine(Deadline deadline) {
  if (!waitFor("\n", lineCursor_, deadline)) {
    return std::nullopt;
  }
  const std::size_t end = in_.find('\n', lineCursor_);
  std::string line = in_.substr(lineCursor_, end - lineCursor_);
  lineCursor_ = end + 1;
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

bool LoopbackPeer::waitClosed(Deadline deadline) {
  while (!ended_) {
    if (deadline.passed()) {
      return false;
    }
    // The end shows up only behind the bytes sent before it, so these are read too and stay
    // searchable.
    pump(std::min(deadline.remainingMs(), 50));
  }
  return true;
}

LoopbackListener::LoopbackListener() {
  fd_ = bindFreeLoopbackPort(port_);
  // From here on the kernel completes connections by itself, so one thread can connect first and
  // accept afterwards.
  if (::listen(fd_.get(), SOMAXCONN) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
}

std::optional<LoopbackPeer> LoopbackListener::accept(Deadline deadline) {
  pollfd ready{fd_.get(), POLLIN, 0};
  if (::poll(&ready, 1, deadline.remainingMs()) <= 0) {
    return std::nullopt;
  }
  const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  return LoopbackPeer::adopt(fd);
}

}  // namespace quill::test
