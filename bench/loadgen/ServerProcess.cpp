/*
 * Samples one process's CPU time and peak memory by reading its /proc text files afresh on each
 * call. A CPU sample needs the tick-based total from stat and is absent without it, whereas a
 * thread whose entry cannot be read merely adds nothing to the nanosecond sum.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quill::bench {

namespace {
std::string procPath(pid_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }
}  // namespace

// Signal 0 delivers nothing; it only tests whether the PID can be signalled.
bool ServerProcess::alive() const { return ::kill(pid_, 0) == 0; }

std::optional<double> ServerProcess::statCpuSeconds() const {
  std::ifstream in(procPath(pid_, "stat"));
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The command name may hold spaces and parentheses; fields count from after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skipping ") " lands on the state letter, field 3. With 100 ticks a second, 250 user and 50
  // system ticks give 3.0 seconds.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  return std::nullopt;
}

std::uint64_t ServerProcess::threadsOnCpuNs() const {
  std::uint64_t total = 0;
  std::error_code ec;
  // With ec, a task directory that cannot be opened gives an empty range instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator(procPath(pid_, "task"), ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long runNs = 0;
    if (in >> runNs) total += runNs;
  }
  return total;
}

std::optional<CpuSample> ServerProcess::cpu() const {
  const auto seconds = statCpuSeconds();
  if (!seconds) return std::nullopt;
  return CpuSample{*seconds, threadsOnCpuNs()};
}

std::optional<std::uint64_t> ServerProcess::peakRssKib() const {
  std::ifstream in(procPath(pid_, "status"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace quill::bench
