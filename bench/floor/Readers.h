#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

namespace quill::bench {

// Threads that drain the receiving ends, each on its own epoll set, so the
// measured sender never waits on a full socket in a paced run.
class Readers {
 public:
  Readers(const std::vector<int>& receivers, unsigned threads, bool spin);
  ~Readers();
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // True once `bytes` have been read in all, false if the deadline came first.
  bool waitForBytes(std::uint64_t bytes, std::uint64_t deadlineNs) const;

 private:
  void drain(int epoll) const;

  bool spin_;
  std::vector<UniqueFd> epolls_;
  std::atomic<bool> stop_{false};
  mutable std::atomic<std::uint64_t> bytesRead_{0};
  std::vector<std::jthread> threads_;
};

}  // namespace quill::bench
