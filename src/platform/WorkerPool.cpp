#include "platform/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace quill {

WorkerPool::WorkerPool(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    threads_.emplace_back([this] { helperLoop(); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

void WorkerPool::forEach(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (threads_.empty() || count < 2) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
    }
    return;
  }
  // A few slices per thread, so that one slow slice does not hold all back.
  const std::size_t slices = std::min<std::size_t>(count, (threads_.size() + 1) * 4);
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    count_ = count;
    nextSlice_ = 0;
    sliceSize_ = (count + slices - 1) / slices;
    unfinished_ = count;
    failure_ = nullptr;
    ++generation_;
  }
  for (std::size_t woken = 0; woken < std::min<std::size_t>(threads_.size(), slices - 1); ++woken) {
    wake_.notify_one();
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
    unfinished_ -= end - begin;
    if (unfinished_ == 0) {
      done_.notify_one();
    }
  }
}

void WorkerPool::helperLoop() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) {
        return;
      }
      seen = generation_;
    }
    runSlices();
  }
}

}  // namespace quill
