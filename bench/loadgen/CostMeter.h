#pragma once

#include <optional>

#include "Report.h"
#include "ServerProcess.h"

namespace quill::bench {

// The CPU the server and this tool spend over the measured phase, and the
// server's peak memory; without a server PID only the tool's own figure.
class CostMeter {
 public:
  explicit CostMeter(const std::optional<ServerProcess>& server) : server_(server) {}

  void begin();
  void end();
  // The peak resident set is read here, once the run is over.
  void addTo(Report& report) const;

 private:
  const std::optional<ServerProcess>& server_;
  std::optional<CpuSample> serverBefore_;
  std::optional<CpuSample> serverAfter_;
  double toolBeforeSeconds_ = 0;
  double toolSeconds_ = 0;
};

}  // namespace quill::bench
