#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/WorkerPool.h"

namespace quill {
namespace {

// Every item of every batch runs exactly once, and forEach returns only after
// the last one: the counts are complete as soon as it returns.
TEST(WorkerPool, RunsEachItemOfEachBatchOnceBeforeReturning) {
  for (const unsigned helpers : {0u, 1u, 3u, 7u}) {
    WorkerPool pool(helpers);
    for (const std::size_t count : {0u, 1u, 2u, 5u, 64u, 1000u}) {
      for (int batch = 0; batch < 20; ++batch) {
        std::vector<std::atomic<int>> runs(count);
        pool.forEach(count, [&](std::size_t i) { runs[i].fetch_add(1, std::memory_order_relaxed); });
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(runs[i].load(), 1) << helpers << " helpers, item " << i << " of " << count;
        }
      }
    }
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
