#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace quill::bench {

struct CpuSample {
  double userPlusSystemSeconds = 0;  // utime+stime, clock-tick resolution
  std::uint64_t onCpuNs = 0;         // sum of the live threads' scheduler run time, ns resolution
};

// The server under load, watched through /proc by its PID.
class ServerProcess {
 public:
  explicit ServerProcess(pid_t pid) : pid_(pid) {}

  bool alive() const;
  std::optional<CpuSample> cpu() const;
  // Peak resident set (VmHWM) in KiB.
  std::optional<std::uint64_t> peakRssKib() const;

 private:
  std::optional<double> statCpuSeconds() const;
  std::uint64_t threadsOnCpuNs() const;

  pid_t pid_;
};

}  // namespace quill::bench
