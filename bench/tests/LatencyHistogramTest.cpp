#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "LatencyHistogram.h"

namespace quill::bench {
namespace {

// Within the histogram's promised 0.4% (or exact for small values).
void expectNear(std::uint64_t actual, std::uint64_t wanted) {
  // For 500,000 ns this allows 2,000 ns either way; below 250 ns the floor of 1 ns applies.
  const double tolerance = std::max(1.0, static_cast<double>(wanted) * 0.004);
  EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(wanted), tolerance);
}

TEST(LatencyHistogram, EmptyReportsZero) {
  const LatencyHistogram histogram;
  EXPECT_EQ(histogram.percentileNs(0.5), 0U);
  EXPECT_EQ(histogram.maxNs(), 0U);
}

TEST(LatencyHistogram, PercentilesOfUniformSamples) {
  LatencyHistogram histogram;
  for (std::uint64_t us = 1; us <= 1000; ++us) histogram.record(us * 1000);  // 1 us .. 1 ms
  EXPECT_EQ(histogram.count(), 1000U);
  expectNear(histogram.percentileNs(0.50), 500'000);
  expectNear(histogram.percentileNs(0.99), 990'000);
  EXPECT_EQ(histogram.percentileNs(1.0), 1'000'000U);
  EXPECT_EQ(histogram.maxNs(), 1'000'000U);
}

TEST(LatencyHistogram, SmallValuesAreExact) {
  LatencyHistogram histogram;
  for (std::uint64_t ns : {3, 3, 5, 90}) histogram.record(ns);
  // In order the samples are 3, 3, 5 and 90, so half of them are covered at 3 and three quarters
  // at 5.
  EXPECT_EQ(histogram.percentileNs(0.5), 3U);
  EXPECT_EQ(histogram.percentileNs(0.75), 5U);
  EXPECT_EQ(histogram.percentileNs(1.0), 90U);
}

TEST(LatencyHistogram, OneSlowOutlierMovesOnlyTheTail) {
  LatencyHistogram histogram;
  for (int i = 0; i < 999; ++i) histogram.record(150'000);
  histogram.record(40'000'000'000ULL);
  // Rank 990 of 1000 still falls among the 999 equal samples.
  expectNear(histogram.percentileNs(0.99), 150'000);
  EXPECT_EQ(histogram.maxNs(), 40'000'000'000ULL);
}

TEST(LatencyHistogram, MergeAddsCountsAndKeepsMax) {
  LatencyHistogram a;
  LatencyHistogram b;
  a.record(1'000);
  b.record(2'000'000);
  b.record(2'000'000);
  a.merge(b);
  EXPECT_EQ(a.count(), 3U);
  EXPECT_EQ(a.maxNs(), 2'000'000U);
  // The middle one of the three merged samples comes from b.
  expectNear(a.percentileNs(0.5), 2'000'000);
}

}  // namespace
}  // namespace quill::bench
