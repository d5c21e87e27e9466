#include "SendSchedule.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include "CheckedFd.h"
#include "Clock.h"

namespace quill::bench {

SendSchedule::SendSchedule(const Options& options, const SharedRunState& shared)
    : options_(options),
      shared_(shared),
      timer_(checkedFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create")) {}

void SendSchedule::drainTimer() const {
  std::uint64_t expirations = 0;
  [[maybe_unused]] auto ignored = ::read(timer_.get(), &expirations, sizeof expirations);
}

void SendSchedule::add(std::size_t index, std::uint32_t userId, std::uint32_t seq) {
  queue_.push({dueNs(userId, seq), index});
}

std::optional<std::size_t> SendSchedule::popDue() {
  if (queue_.empty() || queue_.top().atNs > monotonicNs()) return std::nullopt;
  const Due due = queue_.top();
  queue_.pop();
  return due.user;
}

void SendSchedule::armForNext() const {
  if (!queue_.empty()) armTimer(queue_.top().atNs);
}

// Due times count from the start, not from the last send, so late wake-ups do not drift the rate;
// senders start spread over one period so the server sees a steady stream, not bursts
// (unless aligned: then the bursts are the point).
std::uint64_t SendSchedule::dueNs(std::uint32_t userId, std::uint32_t seq) const {
  const double periodNs = 1e9 / options_.rate;
  const double offset = options_.aligned ? 0.0 : periodNs * userId / options_.senderCount();
  return shared_.sendStartNs.load() + static_cast<std::uint64_t>(offset + periodNs * seq);
}

void SendSchedule::armTimer(std::uint64_t atNs) const {
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(atNs / 1'000'000'000ULL);
  spec.it_value.tv_nsec = static_cast<long>(atNs % 1'000'000'000ULL);
  if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;  // zero would disarm
  timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

}  // namespace quill::bench
