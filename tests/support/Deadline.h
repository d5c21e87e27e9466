#pragma once

#include <chrono>

namespace quill::test {

// Tests wait for events, never for a fixed time; this is how long they wait
// before they call the event missing.
inline constexpr std::chrono::milliseconds kGenerousWait{10000};

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds budget = kGenerousWait)
      : end_(std::chrono::steady_clock::now() + budget) {}

  bool passed() const { return std::chrono::steady_clock::now() >= end_; }

  // Milliseconds left, for poll(2); never negative.
  int remainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace quill::test
