/*
 * Maps latencies to bucket counts and counts back to percentiles. Values below 128 ns get a bucket
 * each; from there on, each power of two is split into 128 equal buckets. Recording and merging
 * only add to the counts, so histograms filled separately can be combined before percentileNs
 * walks them upwards.
 */
#include "LatencyHistogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quill::bench {

namespace {
// One linear range plus shifts 0 to 56: the largest 64-bit value lands in 57 * 128 + 127 = 7423,
// the last slot.
constexpr std::size_t kOctaves = 64 - 7 + 1;
}

LatencyHistogram::LatencyHistogram() : buckets_(kOctaves * kSubCount, 0) {}

std::size_t LatencyHistogram::bucketOf(std::uint64_t ns) {
  if (ns < kSubCount) return static_cast<std::size_t>(ns);
  // For 1000 the bit width 10 gives shift 2, mantissa 250 and index 3 * 128 + 122 = 506;
  // bucketMidpoint(506) returns 1002, the middle of 1000..1003.
  const int shift = std::bit_width(ns) - 1 - kSubBits;
  const std::uint64_t mantissa = ns >> shift;  // in [kSubCount, 2*kSubCount)
  return static_cast<std::size_t>((shift + 1) * kSubCount + (mantissa - kSubCount));
}

std::uint64_t LatencyHistogram::bucketMidpoint(std::size_t index) {
  if (index < kSubCount) return index;
  const std::size_t shift = index / kSubCount - 1;
  const std::uint64_t mantissa = kSubCount + index % kSubCount;
  const std::uint64_t low = mantissa << shift;
  const std::uint64_t width = 1ULL << shift;
  return low + width / 2;
}

void LatencyHistogram::record(std::uint64_t ns) {
  ++buckets_[bucketOf(ns)];
  ++count_;
  max_ = std::max(max_, ns);
}

void LatencyHistogram::merge(const LatencyHistogram& other) {
  for (std::size_t i = 0; i < buckets_.size(); ++i) buckets_[i] += other.buckets_[i];
  count_ += other.count_;
  max_ = std::max(max_, other.max_);
}

std::uint64_t LatencyHistogram::percentileNs(double p) const {
  if (count_ == 0) return 0;
  const auto wanted = static_cast<std::uint64_t>(std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(count_)));
  const std::uint64_t rank = std::max<std::uint64_t>(wanted, 1);
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    seen += buckets_[i];
    // A bucket's midpoint can lie above the largest sample in it, hence the cap at max_.
    if (seen >= rank) return std::min(bucketMidpoint(i), max_);
  }
  return max_;
}

}  // namespace quill::bench
