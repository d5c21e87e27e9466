#pragma once

#include <cstdint>
#include <memory>

namespace quill {

class Console;
class TSocketStream;

// The chat server; constructing one is the whole server run. It returns only
// when the listener cannot be made.
class TServer {
 public:
  explicit TServer(Console& console);

  // A listening stream on 0.0.0.0:port, or null when none can be made.
  static std::shared_ptr<TSocketStream> bb_CreateTCPServer(std::int32_t port);

  // One pending connection of the listener, or null when none waits; never
  // waits itself.
  static std::shared_ptr<TSocketStream> bb_AcceptTCPStream(const std::shared_ptr<TSocketStream>& listener);

  // Null for the server's whole life: the run holds the listener itself.
  std::shared_ptr<TSocketStream> stream;
};

}  // namespace quill
