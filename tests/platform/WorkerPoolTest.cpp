#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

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

}  // namespace
}  // namespace quill
