#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quill::bench {

// The outcome of one run, printed as one line of key=value pairs.
struct Report {
  // ok, lossy, stalled, closed, timeout, rejoin_failed, connect_failed, register_timeout
  std::string status;
  std::string label;
  std::string mode;
  std::string echo;
  std::uint32_t users = 0;
  std::uint32_t senders = 0;
  unsigned threads = 0;
  double rate = 0;
  std::uint64_t lines = 0;  // lines sent, all senders together
  std::uint64_t expected = 0;
  std::uint64_t received = 0;
  std::uint64_t outOfOrder = 0;
  std::uint64_t corrupted = 0;
  std::uint64_t foreign = 0;
  std::uint64_t selfEcho = 0;
  std::uint32_t dropped = 0;            // users the server closed
  std::optional<double> rejoinSeconds;  // leave mode: until a new client's line came back
  double setupSeconds = 0;              // connecting and registering everyone
  double wallSeconds = 0;               // first send to last delivery
  std::uint64_t latP50Ns = 0;
  std::uint64_t latP99Ns = 0;
  std::uint64_t latMaxNs = 0;
  double toolCpuSeconds = 0;
  std::optional<double> serverCpuSeconds;
  std::optional<double> serverOnCpuSeconds;
  std::optional<std::uint64_t> serverRssKib;

  std::uint64_t lost() const { return received >= expected ? 0 : expected - received; }
  int exitCode() const;
  std::string format() const;
};

}  // namespace quill::bench
