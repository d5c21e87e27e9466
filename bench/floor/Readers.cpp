#include "Readers.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <stdexcept>

#include "CheckedFd.h"
#include "Clock.h"

namespace quill::bench {

namespace {
constexpr int kMaxEvents = 128;
constexpr int kWaitMs = 50;
}  // namespace

Readers::Readers(const std::vector<int>& receivers, unsigned threads, bool spin) : spin_(spin) {
  if (threads == 0) throw std::invalid_argument("at least one reader thread");
  for (unsigned t = 0; t < threads; ++t) {
    epolls_.push_back(checkedFd(epoll_create1(EPOLL_CLOEXEC), "epoll_create1"));
  }
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = receivers[i];
    if (epoll_ctl(epolls_[i % threads].get(), EPOLL_CTL_ADD, receivers[i], &event) != 0)
      throw std::runtime_error("epoll_ctl failed");
  }
  for (const auto& epoll : epolls_) threads_.emplace_back([this, fd = epoll.get()] { drain(fd); });
}

Readers::~Readers() {
  stop_ = true;
  threads_.clear();  // joins
}

void Readers::drain(int epoll) const {
  char buffer[64 * 1024];
  epoll_event events[kMaxEvents];
  while (!stop_.load(std::memory_order_relaxed)) {
    const int ready = epoll_wait(epoll, events, kMaxEvents, spin_ ? 0 : kWaitMs);
    for (int i = 0; i < ready; ++i) {
      for (;;) {
        const ssize_t got = ::recv(events[i].data.fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        bytesRead_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
      }
    }
  }
}

bool Readers::waitForBytes(std::uint64_t bytes, std::uint64_t deadlineNs) const {
  const timespec nap{0, 1'000'000};
  while (bytesRead_.load() < bytes) {
    if (monotonicNs() >= deadlineNs) return false;
    nanosleep(&nap, nullptr);
  }
  return true;
}

}  // namespace quill::bench
