#include "LoopbackPairs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "CheckedFd.h"

namespace quill::bench {

namespace {

void noDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

LoopbackPairs::LoopbackPairs(std::uint32_t count) {
  UniqueFd listener = checkedFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(listener.get(), 128) != 0)
    throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  // One at a time: the accept queue never overflows, so every connect is accepted.
  for (std::uint32_t i = 0; i < count; ++i) {
    UniqueFd receiver = checkedFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket");
    if (::connect(receiver.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    UniqueFd sender = checkedFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC), "accept");
    noDelay(sender.get());
    noDelay(receiver.get());
    fcntl(receiver.get(), F_SETFL, fcntl(receiver.get(), F_GETFL) | O_NONBLOCK);
    senders_.push_back(std::move(sender));
    receivers_.push_back(std::move(receiver));
  }
}

std::vector<int> LoopbackPairs::descriptors(const std::vector<UniqueFd>& fds) {
  std::vector<int> out;
  out.reserve(fds.size());
  for (const auto& fd : fds) out.push_back(fd.get());
  return out;
}

}  // namespace quill::bench
