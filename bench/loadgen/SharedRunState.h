#pragma once

#include <atomic>
#include <cstdint>

namespace quill::bench {

// Leave follows Send in the leave mode only: the leavers close.
enum class Phase : int { Connect, Probe, Send, Leave, Done };

// What the coordinator and the shard threads tell each other while a run goes.
// Counters move once per user or once per read, never once per line.
struct SharedRunState {
  std::atomic<Phase> phase{Phase::Connect};
  std::atomic<std::uint32_t> connectAllowance{0};  // users with a lower id may connect
  std::atomic<std::uint32_t> connected{0};
  std::atomic<std::uint32_t> connectFailed{0};
  std::atomic<std::uint32_t> closed{0};  // users the server closed
  std::atomic<std::uint32_t> tailsWritten{0};
  std::atomic<std::uint32_t> left{0};        // leavers we closed
  std::atomic<std::uint32_t> registered{0};  // users that have seen any probe
  std::atomic<std::uint32_t> settled{0};     // users that have seen the final probe
  std::atomic<std::uint32_t> finalRound{0};  // 0 until the coordinator picks it
  std::atomic<std::uint64_t> delivered{0};
  std::atomic<std::uint64_t> sendStartNs{0};
};

}  // namespace quill::bench
