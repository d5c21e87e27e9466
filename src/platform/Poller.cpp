#include "platform/Poller.h"

namespace quill {

namespace {

// A wait that finds more ready descriptors returns this many and leaves the rest for later calls.
constexpr std::size_t kEventsPerWait = 1024;

bool control(int epollFd, int operation, int fd, std::uint32_t events, void* owner) {
  epoll_event event{};
  event.events = events;
  event.data.ptr = owner;
  return ::epoll_ctl(epollFd, operation, fd, &event) == 0;
}

}  // namespace

Poller::Poller() : fd_(::epoll_create1(EPOLL_CLOEXEC)), events_(kEventsPerWait) {}

// Without an epoll instance every call below fails (EBADF) like any other
// failed call: nothing is watched and no event comes.
bool Poller::add(int fd, std::uint32_t events, void* owner) {
  return control(fd_.get(), EPOLL_CTL_ADD, fd, events, owner);
}

bool Poller::modify(int fd, std::uint32_t events, void* owner) {
  return control(fd_.get(), EPOLL_CTL_MOD, fd, events, owner);
}

void Poller::remove(int fd) { ::epoll_ctl(fd_.get(), EPOLL_CTL_DEL, fd, nullptr); }

std::span<const epoll_event> Poller::wait(int timeoutMs) {
  const int count = ::epoll_wait(fd_.get(), events_.data(), static_cast<int>(events_.size()), timeoutMs);
  return {events_.data(), static_cast<std::size_t>(count > 0 ? count : 0)};
}

}  // namespace quill
