#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::bench {

// Leave: user 0 only reads; every other user writes an unfinished line and
// then all of them close at the same moment.
enum class Mode { FanOut, AllTalk, Idle, Leave };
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
  bool spin = false;               // poll without sleeping: no wake-up delay in the latency, one busy core per thread
  bool aligned = false;            // paced senders send at the same instants instead of spread over the period
  bool countDrops = false;         // a user the server closes is counted and the run goes on with the others
  std::size_t lineBytes = 0;       // every data line exactly this long, CR LF included; 0 = by --padding
  std::size_t tailBytes = 65'535;  // leave mode: the unfinished line each leaver writes
  std::string label;

  std::uint32_t senderCount() const {
    switch (mode) {
      case Mode::AllTalk:
        return users;
      case Mode::FanOut:
        return 1;
      case Mode::Leave:
        return users - 1;
      case Mode::Idle:
        return 0;
    }
    return 0;
  }
  std::uint32_t linesPerSender() const { return mode == Mode::Leave ? 1 : lines; }
  // How many users each line must reach: a leaver's tail reaches only the observer.
  std::uint32_t receiversPerLine() const {
    if (mode == Mode::Leave) return 1;
    return echo == Echo::Self ? users : users - 1;
  }
  std::uint64_t expectedDeliveries() const {
    return std::uint64_t{senderCount()} * linesPerSender() * receiversPerLine();
  }
  // Senders write as fast as their sockets take the lines.
  bool floods() const { return rate <= 0 && (mode == Mode::FanOut || mode == Mode::AllTalk); }
};

// Parses argv; on a bad or missing option prints why (or the usage) to stderr
// and returns nothing.
std::optional<Options> parseOptions(const std::vector<std::string>& args);

}  // namespace quill::bench
