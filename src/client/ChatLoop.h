#pragma once

#include "platform/Text.h"

namespace quill {

class Console;
class TSocket;
class TSocketStream;

// The connected part of a client run: each cycle shows at most one line that
// the server sent, then takes one typed line to the server.
class ChatLoop {
 public:
  static constexpr int kCycleMilliseconds = 100;

  ChatLoop(Console& console, TSocketStream& stream, TextView name);

  // Returns once the server has gone and every line it sent before has been
  // shown, or when a typed line cannot be sent.
  void run();

 private:
  // One cycle; false when the connection is lost.
  bool cycle();
  void showWaitingLine();

  Console& console_;
  TSocketStream& stream_;
  TSocket& socket_;
  Text prompt_;
};

}  // namespace quill
