#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <span>
#include <vector>

namespace quill {

// The readiness wait of a loop over many sockets (epoll): registration costs
// once per descriptor, a wait costs what is ready, not what is watched.
class Poller {
 public:
  Poller();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  bool add(int fd, std::uint32_t events, void* owner);
  bool modify(int fd, std::uint32_t events, void* owner);
  void remove(int fd);

  // Waits up to timeoutMs (0: no wait) and gives the events that came.
  std::span<const epoll_event> wait(int timeoutMs);

 private:
  int fd_;
  std::vector<epoll_event> events_;
};

}  // namespace quill
