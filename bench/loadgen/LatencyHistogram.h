#pragma once

#include <cstdint>
#include <vector>

namespace quill::bench {

// Log-linear histogram of nanosecond latencies: constant memory and one
// increment per sample, so recording millions of deliveries costs next to
// nothing, and any percentile is within 0.4% of the true sample.
class LatencyHistogram {
 public:
  LatencyHistogram();

  void record(std::uint64_t ns);
  void merge(const LatencyHistogram& other);

  std::uint64_t count() const { return count_; }
  std::uint64_t maxNs() const { return max_; }
  // The sample at fraction `p` (0..1) of the sorted samples; 0 when empty.
  std::uint64_t percentileNs(double p) const;

 private:
  static constexpr int kSubBits = 7;  // 128 buckets per power of two
  static constexpr std::uint64_t kSubCount = 1ULL << kSubBits;

  static std::size_t bucketOf(std::uint64_t ns);
  static std::uint64_t bucketMidpoint(std::size_t index);

  std::vector<std::uint64_t> buckets_;
  std::uint64_t count_ = 0;
  std::uint64_t max_ = 0;
};

}  // namespace quill::bench
