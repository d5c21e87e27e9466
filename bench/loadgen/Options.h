#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::bench {

enum class Mode { FanOut, AllTalk, Idle };
enum class Echo { Self, OthersOnly };

// What one load run does; filled from the command line.
struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::uint32_t users = 10;
  Mode mode = Mode::FanOut;
  std::uint32_t lines = 100;  // per sender
  double rate = 0;            // lines per second per sender; 0 = as fast as the socket takes them
  Echo echo = Echo::Self;
  unsigned threads = 4;
  double timeoutSeconds = 60;
  pid_t serverPid = 0;  // 0 = no server figures
  std::size_t padding = 0;
  double idleSeconds = 3;
  unsigned connectsInFlight = 64;  // per thread
  std::uint32_t connectWave = 0;   // users connected and registered before the next ones connect; 0 = all at once
  bool spin = false;  // poll without sleeping: no wake-up delay in the latency, one busy core per thread
  std::string label;

  std::uint32_t senderCount() const { return mode == Mode::AllTalk ? users : (mode == Mode::FanOut ? 1 : 0); }
  // How many users each line must reach.
  std::uint32_t receiversPerLine() const { return echo == Echo::Self ? users : users - 1; }
  std::uint64_t expectedDeliveries() const {
    return std::uint64_t{senderCount()} * lines * receiversPerLine();
  }
};

// Parses argv; on a bad or missing option prints why (or the usage) to stderr
// and returns nothing.
std::optional<Options> parseOptions(const std::vector<std::string>& args);

}  // namespace quill::bench
