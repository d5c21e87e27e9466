#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/UniqueFd.h"

namespace quill {

// The readiness wait of a loop over many sockets (epoll): registration costs
// once per descriptor, a wait costs what is ready, not what is watched.
class Poller {
 public:
  Poller();

  // False when the system gave no epoll instance; nothing can be watched then.
  bool valid() const { return fd_.valid(); }

  // A descriptor that could not be added is not watched: its owner must not
  // wait for events that will never come.
  [[nodiscard]] bool add(int fd, std::uint32_t events, void* owner);
  [[nodiscard]] bool modify(int fd, std::uint32_t events, void* owner);
  void remove(int fd);

  // Waits up to timeoutMs (0: no wait, -1: until something is ready) and
  // gives the events that came.
  std::span<const epoll_event> wait(int timeoutMs);

 private:
  UniqueFd fd_;
  std::vector<epoll_event> events_;
};

}  // namespace quill
