#pragma once

#include <sys/epoll.h>

#include <cstdint>

#include "platform/UniqueFd.h"

namespace quill::bench {

// The one epoll set a shard waits on: its users' sockets, tagged by their
// index, and its own wake-up and timer descriptors.
class EpollSet {
 public:
  EpollSet();

  void add(int fd, std::uint32_t events, std::uint64_t tag) const;
  int wait(epoll_event* events, int maxEvents, int timeoutMs) const;

 private:
  UniqueFd epoll_;
};

}  // namespace quill::bench
