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
  // The pause that ends each cycle: lines typed ahead, or read from a file,
  // go out one per cycle and no faster.
  static constexpr int kCycleMilliseconds = 100;

  ChatLoop(Console& console, TSocketStream& stream, TextView name);

  // Returns once the connection is lost (the server has gone, or a typed line
  // could not be sent) and every line that arrived before has been shown.
  void run();

 private:
  // One cycle; false when the connection is lost and nothing waits.
  bool cycle();
  void showWaitingLine();
  bool connectionOver() const;

  Console& console_;
  TSocketStream& stream_;
  TSocket& socket_;
  Text prompt_;
  bool sendFailed_ = false;
};

}  // namespace quill
