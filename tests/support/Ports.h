#pragma once

#include <cstdint>

#include "platform/UniqueFd.h"

namespace quill::test {

// A TCP socket bound to a free loopback port, and that port in `port`; throws
// when there is none.
UniqueFd bindFreeLoopbackPort(std::uint16_t& port);

// A loopback port that was free a moment ago: bound to port 0, read back,
// released. Whoever listens next should set SO_REUSEADDR.
std::uint16_t freePort();

// A loopback port held bound but not listening for the object's life:
// connecting to it is refused, and no one else can take it meanwhile.
class ClosedPort {
 public:
  ClosedPort() { fd_ = bindFreeLoopbackPort(port_); }

  std::uint16_t port() const { return port_; }

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace quill::test
