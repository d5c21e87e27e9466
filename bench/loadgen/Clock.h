#pragma once

#include <time.h>

#include <cstdint>

namespace quill::bench {

// Monotonic nanoseconds: the same clock stamps a line when sent and when read
// back, so the difference is the relay's latency plus the socket hops.
inline std::uint64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

inline std::uint64_t secondsToNs(double s) { return static_cast<std::uint64_t>(s * 1e9); }

// The coordinator's pause between looks at the shards' counters.
inline void napNs(std::uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000ULL), static_cast<long>(ns % 1'000'000'000ULL)};
  nanosleep(&ts, nullptr);
}

}  // namespace quill::bench
