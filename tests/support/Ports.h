#pragma once

#include <cstdint>

namespace quill::test {

// A loopback port that was free a moment ago: bound to port 0, read back,
// released. Whoever listens next should set SO_REUSEADDR.
std::uint16_t freePort();

// A loopback port held bound but not listening for the object's life:
// connecting to it is refused, and no one else can take it meanwhile.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace quill::test
