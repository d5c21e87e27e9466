#pragma once

#include <cstdint>

#include "LatencyHistogram.h"

namespace quill::bench {

// What one shard counted; merged by the coordinator once the threads end.
struct ShardStats {
  std::uint64_t received = 0;
  std::uint64_t outOfOrder = 0;
  std::uint64_t corrupted = 0;
  std::uint64_t foreign = 0;
  std::uint64_t selfEcho = 0;  // own lines seen back while counting others only
  std::uint64_t linesSent = 0;
  std::uint64_t lastDeliveryNs = 0;
  LatencyHistogram latency;

  void merge(const ShardStats& other) {
    received += other.received;
    outOfOrder += other.outOfOrder;
    corrupted += other.corrupted;
    foreign += other.foreign;
    selfEcho += other.selfEcho;
    linesSent += other.linesSent;
    if (other.lastDeliveryNs > lastDeliveryNs) lastDeliveryNs = other.lastDeliveryNs;
    latency.merge(other.latency);
  }
};

}  // namespace quill::bench
