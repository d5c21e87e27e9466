#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/Poller.h"
#include "platform/UniqueFd.h"

namespace quill {

class TSocketStream;

// The loop's accept policy on the listener it was given: at most one
// connection per cycle, taken only when the wait said one is pending. Out of
// descriptors, it spends a reserve descriptor on refusing the pending
// connection, so that the listener cannot keep the loop spinning; out of the
// reserve too, it stops watching the listener for a while.
class AcceptGate {
 public:
  using Clock = std::chrono::steady_clock;

  AcceptGate(std::shared_ptr<TSocketStream> listener, Poller& poller);
  AcceptGate(const AcceptGate&) = delete;
  AcceptGate& operator=(const AcceptGate&) = delete;

  bool watched() const { return watched_; }
  // The poller's tag for the listener's events.
  void* tag() { return this; }
  void markReady() { ready_ = true; }

  // The connection the wait announced, if one could be taken.
  std::shared_ptr<TSocketStream> take();

  // While accepting is paused: when the listener is looked at again.
  const std::optional<Clock::time_point>& pausedUntil() const { return pausedUntil_; }

 private:
  void refusePendingConnection();
  void watch(bool watch);

  std::shared_ptr<TSocketStream> listener_;
  Poller& poller_;
  UniqueFd reserveFd_;
  bool watched_ = false;
  bool ready_ = false;
  std::optional<Clock::time_point> pausedUntil_;
};

}  // namespace quill
