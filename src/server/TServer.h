#pragma once

namespace quill {

class Console;

// The chat server; constructing one is the whole server run.
class TServer {
 public:
  explicit TServer(Console& console);
};

}  // namespace quill
