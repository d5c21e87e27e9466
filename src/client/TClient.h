#pragma once

#include <cstdint>
#include <memory>

#include "platform/Text.h"

namespace quill {

class Console;
class TSocket;
class TSocketStream;

// The local port value that binds none: the system picks one on connect.
inline constexpr std::int32_t kNoLocalPort = -1;

// The chat client; constructing one is the whole client run. It returns when
// the connection cannot be made or, once made, is lost.
class TClient {
 public:
  explicit TClient(Console& console);

  // Connects to the server and wraps the connection in a stream; null on any
  // failure. `socket` holds the attempt's socket either way (null only when
  // none could be made).
  std::shared_ptr<TSocketStream> bb_OpenTCPStream(TextView address, std::int32_t port, std::int32_t localPort);

  std::shared_ptr<TSocketStream> stream;
  std::shared_ptr<TSocket> socket;
};

}  // namespace quill
