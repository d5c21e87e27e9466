#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quill {

// A few threads that help the calling thread through one batch of independent
// work items at a time. The caller hands a batch over and waits until every
// item is done, so the items may touch anything the caller owns as long as no
// two items touch the same thing. Idle helpers sleep and cost nothing.
class WorkerPool {
 public:
  static constexpr unsigned kAllHelpers = ~0u;

  explicit WorkerPool(unsigned helpers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned helpers() const { return static_cast<unsigned>(threads_.size()); }

  // How many helpers a batch of `work` is worth when each thread, the
  // caller's included, should get at least `workPerThread` of it.
  static unsigned helpersWorth(std::size_t work, std::size_t workPerThread);

  // Runs work(i) for every i below count, spread over the calling thread and
  // at most `wake` helpers, always the first ones: a helper that ran a
  // moment ago still has its cache and its core. Returns once all have run.
  // The batch never waits for a helper that wakes late: whoever is there
  // takes the slices. When an item throws, the rest of its slice is skipped,
  // the other slices still run, and the first exception is thrown here once
  // the batch is over, so no helper is left holding a reference to `work`.
  void forEach(std::size_t count, const std::function<void(std::size_t)>& work, unsigned wake = kAllHelpers);

 private:
  void helperLoop(std::size_t index);
  void runSlices();

  std::mutex mutex_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t nextSlice_ = 0;
  std::size_t sliceSize_ = 1;
  std::size_t unfinished_ = 0;
  std::exception_ptr failure_;
  // One wake-up counter per helper, so that a batch wakes exactly the helpers
  // it picks (a shared condition would wake whichever sleeps longest).
  std::vector<std::atomic<unsigned>> calls_;
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> threads_;
};

}  // namespace quill
