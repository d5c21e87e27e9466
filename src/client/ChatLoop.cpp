#include "client/ChatLoop.h"

#include "platform/Console.h"
#include "platform/Runtime.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"

namespace quill {

ChatLoop::ChatLoop(Console& console, TSocketStream& stream, TextView name)
    : console_(console), stream_(stream), socket_(*stream.Socket()), prompt_(Text(name) + u": >") {}

void ChatLoop::run() {
  while (cycle()) {
    sleepMilliseconds(kCycleMilliseconds);
  }
}

bool ChatLoop::cycle() {
  showWaitingLine();
  // Asked after the line is shown, so that the last line the server sent is
  // followed by the news of its leaving, not by one more useless prompt.
  if (socket_.PeerClosed()) {
    return false;
  }
  const Text typed = console_.prompt(prompt_);
  return typed.empty() || stream_.WriteLine(typed) == 1;
}

// One line per cycle even when several wait: the user takes them in by Enter.
void ChatLoop::showWaitingLine() {
  if (socket_.ReadAvail() > 0) {
    console_.print(stream_.ReadLine());
  }
}

}  // namespace quill
