#pragma once

namespace quill {

class Console;

// The chat client; constructing one is the whole client run.
class TClient {
 public:
  explicit TClient(Console& console);
};

}  // namespace quill
