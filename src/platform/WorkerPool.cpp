/*
 * Runs a batch of indexed items on the calling thread and a chosen number of sleeping helpers. The
 * caller publishes the batch under the mutex, bumps the counters of the helpers it wants and then
 * takes slices in the same loop as they do. Whoever finishes the last slice signals the caller,
 * which clears the batch and rethrows the first failure.
 */
#include "platform/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace quill {

WorkerPool::WorkerPool(unsigned helpers) : calls_(helpers) {
  threads_.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    threads_.emplace_back([this, i] { helperLoop(i); });
  }
}

WorkerPool::~WorkerPool() {
  // Set before the counters move, so that a helper released by its counter sees it and returns.
  stopping_.store(true);
  for (auto& call : calls_) {
    call.fetch_add(1, std::memory_order_release);
    call.notify_one();
  }
  threads_.clear();  // joins
}

unsigned WorkerPool::helpersWorth(std::size_t work, std::size_t workPerThread) {
  if (workPerThread == 0) {
    return kAllHelpers;
  }
  const std::size_t threads = work / workPerThread;
  // The caller is one of the threads: 1000 units at 300 each make 3 threads, so 2 helpers.
  return threads < 2 ? 0 : static_cast<unsigned>(std::min<std::size_t>(threads - 1, kAllHelpers));
}

void WorkerPool::forEach(std::size_t count, const std::function<void(std::size_t)>& work, unsigned wake) {
  wake = std::min(wake, helpers());
  if (wake == 0 || count < 2) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
    }
    return;
  }
  // A few slices per thread, so that one slow slice does not hold all back.
  const std::size_t slices = std::min<std::size_t>(count, (std::size_t{wake} + 1) * 4);
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    count_ = count;
    nextSlice_ = 0;
    // Rounded up so that the slices cover every item: 100 items with 3 helpers aim at 16 slices,
    // so each takes 7 and the 15th takes the last 2.
    sliceSize_ = (count + slices - 1) / slices;
    unfinished_ = count;
    failure_ = nullptr;
  }
  const std::size_t woken = std::min<std::size_t>(wake, slices - 1);
  for (std::size_t i = 0; i < woken; ++i) {
    calls_[i].fetch_add(1, std::memory_order_release);
    calls_[i].notify_one();
  }
  runSlices();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
  work_ = nullptr;
  count_ = 0;
  if (failure_) {
    std::rethrow_exception(std::exchange(failure_, nullptr));
  }
}

void WorkerPool::runSlices() {
  std::unique_lock lock(mutex_);
  while (nextSlice_ < count_) {
    const std::size_t begin = nextSlice_;
    const std::size_t end = std::min(count_, begin + sliceSize_);
    nextSlice_ = end;
    // The items run unlocked; work_ stays valid because forEach cannot return before this slice is
    // subtracted from unfinished_.
    lock.unlock();
    std::exception_ptr failure;
    try {
      for (std::size_t i = begin; i < end; ++i) {
        (*work_)(i);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) {
      failure_ = failure;
    }
    // Counts the whole slice even after a throw, or forEach would wait forever.
    unfinished_ -= end - begin;
    if (unfinished_ == 0) {
      done_.notify_one();
    }
  }
}

void WorkerPool::helperLoop(std::size_t index) {
  std::atomic<unsigned>& call = calls_[index];
  unsigned seen = 0;
  for (;;) {
    // A call made before this wait is not lost: the counter already differs from seen, so the wait
    // returns at once.
    call.wait(seen, std::memory_order_acquire);
    seen = call.load(std::memory_order_acquire);
    if (stopping_.load()) {
      return;
    }
    // Woken late, the batch may be over or another one running: the slices
    // under the lock say which, and there may be none left to take.
    runSlices();
  }
}

}  // namespace quill
