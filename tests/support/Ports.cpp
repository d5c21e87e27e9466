#include "support/Ports.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

#include "support/Loopback.h"

namespace quill::test {

UniqueFd bindFreeLoopbackPort(std::uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopbackIp);
  socklen_t length = sizeof address;
  if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  port = ntohs(address.sin_port);
  return fd;
}

std::uint16_t freePort() { return ClosedPort().port(); }

}  // namespace quill::test
