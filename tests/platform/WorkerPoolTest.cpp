#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/WorkerPool.h"

namespace quill {
namespace {

// Every item of every batch runs exactly once, and forEach returns only after
// the last one: the counts are complete as soon as it returns.
// Batches that wake fewer helpers than the pool has alternate with ones that
// wake all, so a helper left asleep for some batches, or woken for one that
// is already over, still runs each item of the next exactly once.
TEST(WorkerPool, RunsEachItemOfEachBatchOnceBeforeReturning) {
  for (const unsigned helpers : {0u, 1u, 3u, 7u}) {
    WorkerPool pool(helpers);
    for (const std::size_t count : {0u, 1u, 2u, 5u, 64u, 1000u}) {
      for (int batch = 0; batch < 20; ++batch) {
        const unsigned wake = batch % 3 == 0 ? WorkerPool::kAllHelpers : static_cast<unsigned>(batch % 3 - 1);
        std::vector<std::atomic<int>> runs(count);
        pool.forEach(
            count, [&](std::size_t i) { runs[i].fetch_add(1, std::memory_order_relaxed); }, wake);
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(runs[i].load(), 1) << helpers << " helpers, " << wake << " woken, item " << i << " of " << count;
        }
      }
    }
  }
}

// A batch's helpers are only the first `wake` of the pool: with one helper
// asked for, at most two threads ever run items of the batch.
TEST(WorkerPool, WakesNoMoreHelpersThanAskedFor) {
  WorkerPool pool(7);
  for (const unsigned wake : {0u, 1u, 3u}) {
    for (int batch = 0; batch < 50; ++batch) {
      std::mutex mutex;
      std::set<std::thread::id> threads;
      pool.forEach(
          400,
          [&](std::size_t) {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
          },
          wake);
      ASSERT_LE(threads.size(), wake + 1) << wake << " woken, batch " << batch;
    }
  }
}

TEST(WorkerPool, IsWorthAHelperPerFullShareOfWorkBeyondTheCallers) {
  struct Case {
    std::size_t work, perThread;
    unsigned helpers;
  };
  for (const Case c : {Case{0, 40, 0}, Case{79, 40, 0}, Case{80, 40, 1}, Case{100, 40, 1}, Case{120, 40, 2},
                       Case{10000, 40, 249}, Case{5, 0, WorkerPool::kAllHelpers}}) {
    EXPECT_EQ(WorkerPool::helpersWorth(c.work, c.perThread), c.helpers) << c.work << " of " << c.perThread;
  }
}

// An item that throws must not leave a helper running on a batch that has
// returned: the exception comes out of forEach after every other slice ran,
// and the pool takes the next batch as before.
TEST(WorkerPool, GivesAnItemsExceptionBackAfterTheBatchAndStaysUsable) {
  for (const unsigned helpers : {0u, 3u}) {
    WorkerPool pool(helpers);
    constexpr std::size_t kCount = 400;
    std::vector<std::atomic<int>> runs(kCount);
    const auto work = [&](std::size_t i) {
      runs[i].fetch_add(1, std::memory_order_relaxed);
      if (i == 7) throw std::runtime_error("item 7");
    };
    EXPECT_THROW(pool.forEach(kCount, work), std::runtime_error) << helpers << " helpers";
    for (std::size_t i = 0; i < kCount; ++i) ASSERT_LE(runs[i].load(), 1) << "item " << i;
    std::atomic<std::size_t> after{0};
    pool.forEach(kCount, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), kCount);
  }
}

}  // namespace
}  // namespace quill
