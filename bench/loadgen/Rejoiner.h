#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quill::bench {

// A client that arrives right after a crowd has left: connects, names itself,
// says one probe line and reads everything until that line comes back. How
// long that takes is how long the server keeps new users from chatting.
class Rejoiner {
 public:
  Rejoiner(sockaddr_in server, std::uint32_t round) : server_(server), round_(round) {}

  // Nanoseconds from the call until the probe came back; nothing if the
  // deadline passed or the server closed the connection first.
  std::optional<std::uint64_t> timeToChat(std::uint64_t deadlineNs);

 private:
  bool sawProbe(const char* data, std::size_t size);

  sockaddr_in server_;
  std::uint32_t round_;
  std::string partial_;
};

}  // namespace quill::bench
