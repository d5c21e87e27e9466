#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::bench {

// The floor program's run: how many connections, rounds and readers.
struct FloorOptions {
  std::uint32_t connections = 100;
  std::uint32_t rounds = 3'000;  // one send to every connection per round
  double rate = 1'000;           // rounds per second; 0 = back to back
  std::size_t bytes = 40;        // per send, CR LF included
  unsigned readers = 4;
  bool spin = false;  // readers poll without sleeping, as the load generator's --spin
  double timeoutSeconds = 60;
};

// Parses argv (`--name value`); prints the usage and returns nothing on a bad option.
std::optional<FloorOptions> parseFloorOptions(const std::vector<std::string>& args);

}  // namespace quill::bench
