#include "client/ChatLoop.h"

#include "platform/Console.h"
#include "platform/Runtime.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "platform/VisibleText.h"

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
  if (connectionOver()) {
    return false;
  }
  const Text typed = console_.prompt(prompt_);
  if (!typed.empty() && stream_.WriteLine(typed) != 1) {
    sendFailed_ = true;
  }
  return true;
}

// One line per cycle even when several wait: the user takes them in by Enter.
// What the server sent may hold terminal controls of a peer's making.
void ChatLoop::showWaitingLine() {
  if (socket_.ReadAvail() > 0) {
    console_.print(visibleText(stream_.ReadLine()));
  }
}

// A failed send (a reset, our own side shut) ends the chat as the server's
// close does: only once the lines that arrived before have all been shown.
bool ChatLoop::connectionOver() const {
  if (socket_.ReadAvail() > 0) {
    return false;
  }
  return sendFailed_ || socket_.PeerClosed();
}

}  // namespace quill
