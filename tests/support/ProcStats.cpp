#include "support/ProcStats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quill::test {

namespace {

// Fields of /proc/PID/stat, counted from 1: user and system time in ticks.
constexpr int kUserTimeField = 14;
constexpr int kSystemTimeField = 15;

}  // namespace

std::optional<double> cpuSecondsIfRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which may hold blanks, start past ')'.
  const std::size_t nameEnd = all.rfind(')');
  if (nameEnd == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(all.substr(nameEnd + 1));
  unsigned long long ticks = 0;
  int index = 3;
  for (std::string field; index <= kSystemTimeField && fields >> field; ++index) {
    if (index == kUserTimeField || index == kSystemTimeField) {
      unsigned long long value = 0;
      const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
      }
      ticks += value;
    }
  }
  if (index <= kSystemTimeField) {
    return std::nullopt;
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double cpuSeconds(pid_t pid) {
  const std::optional<double> seconds = cpuSecondsIfRunning(pid);
  if (!seconds) {
    ADD_FAILURE() << "process " << pid << " has gone: no CPU time to read";
    return 0.0;
  }
  return *seconds;
}

std::size_t statusKib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    // The match must be at the line start, and the colon in the prefix stops a shorter field name
    // from matching a longer one.
    if (line.rfind(prefix, 0) == 0) {
      // stoull skips the leading blanks and stops before the unit.
      return std::stoull(line.substr(prefix.size()));
    }
  }
  return 0;
}

std::size_t contextSwitches(pid_t pid) {
  // Not KiB, but the same "Name: number" form.
  return statusKib(pid, "voluntary_ctxt_switches") + statusKib(pid, "nonvoluntary_ctxt_switches");
}

std::size_t openDescriptors(pid_t pid) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(fds), {}));
}

}  // namespace quill::test
