#pragma once

#include <cstdint>

#include "Options.h"
#include "Report.h"
#include "ShardStats.h"

namespace quill::bench {

// Fills a report from what the run was asked to do and what its shards counted.
class ReportBuilder {
 public:
  explicit ReportBuilder(const Options& options) : options_(options) {}

  // The run's shape, before anything ran.
  Report describeRun() const;
  void addTotals(Report& report, const ShardStats& total, std::uint32_t dropped, std::uint64_t sendStartNs) const;

 private:
  const Options& options_;
};

}  // namespace quill::bench
