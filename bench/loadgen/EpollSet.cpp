#include "EpollSet.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "CheckedFd.h"

namespace quill::bench {

EpollSet::EpollSet() : epoll_(checkedFd(epoll_create1(EPOLL_CLOEXEC), "epoll_create1")) {}

void EpollSet::add(int fd, std::uint32_t events, std::uint64_t tag) const {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) != 0)
    throw std::runtime_error("epoll_ctl: " + std::string(std::strerror(errno)));
}

int EpollSet::wait(epoll_event* events, int maxEvents, int timeoutMs) const {
  return epoll_wait(epoll_.get(), events, maxEvents, timeoutMs);
}

}  // namespace quill::bench
