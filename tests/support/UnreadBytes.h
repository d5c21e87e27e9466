#pragma once

#include <poll.h>

#include "platform/TSocket.h"
#include "support/Deadline.h"

namespace quill::test {

// Until `count` bytes wait unread on `socket`; false on the deadline or once
// the connection has ended with fewer. Readiness tells only that some byte
// waits, not that more came: once part is there, the wait for the rest goes
// in short ticks instead of a spin on a socket that stays ready.
inline bool waitForUnread(const TSocket& socket, int count, Deadline deadline = Deadline()) {
  constexpr int kTickMs = 1;
  for (int waiting = socket.ReadAvail(); waiting < count; waiting = socket.ReadAvail()) {
    if (deadline.passed()) {
      return false;
    }
    if (waiting > 0) {
      ::poll(nullptr, 0, kTickMs);
      continue;
    }
    pollfd ready{socket.fd(), POLLIN, 0};
    // Ready with nothing to read: the peer has closed or the socket failed.
    if (::poll(&ready, 1, deadline.remainingMs()) == 1 && socket.ReadAvail() == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace quill::test
