#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <optional>

#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "support/Deadline.h"
#include "support/Loopback.h"
#include "support/LoopbackPeer.h"
#include "support/UnreadBytes.h"

namespace quill::test {

// A client-side socket and stream connected to a raw loopback peer that plays
// the server, with waits for what the client side is about to see.
class ConnectedPair {
 public:
  ConnectedPair() : socket(TSocket::CreateTCP()) {
    EXPECT_TRUE(socket->Connect(kLoopbackIp, listener_.port()));
    server = listener_.accept();
    EXPECT_TRUE(server.has_value());
    stream = TSocketStream::Create(socket);
  }

  // Until `count` bytes wait on the client side.
  bool waitForBytes(int count, Deadline deadline = Deadline()) const { return waitForUnread(*socket, count, deadline); }

  // Until the client side has seen the server's close or reset.
  bool waitForServerGone(Deadline deadline = Deadline()) const {
    pollfd ready{socket->fd(), POLLRDHUP, 0};
    return ::poll(&ready, 1, deadline.remainingMs()) == 1 && (ready.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  // Until the connection is gone both ways on the client side: the server's
  // reset has arrived (a closed server answers a client's send with one).
  bool waitForReset(Deadline deadline = Deadline()) const {
    for (;;) {
      pollfd ready{socket->fd(), 0, 0};
      if (::poll(&ready, 1, 10) == 1 && (ready.revents & POLLHUP) != 0) {
        return true;
      }
      if (deadline.passed()) {
        return false;
      }
    }
  }

  std::shared_ptr<TSocket> socket;
  std::shared_ptr<TSocketStream> stream;
  std::optional<LoopbackPeer> server;

 private:
  LoopbackListener listener_;
};

}  // namespace quill::test
