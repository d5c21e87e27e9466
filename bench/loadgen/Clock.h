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

}  // namespace quill::bench
