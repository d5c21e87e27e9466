#include "platform/PeerClosed.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/TSocket.h"

namespace quill {

bool peerClosed(const TSocket& socket) {
  // A peeked byte says the peer is still there or has left something to read;
  // a zero-byte result is its orderly close, any error but "would block" a
  // reset or a socket that is no longer usable.
  char byte = 0;
  ssize_t got;
  do {
    got = ::recv(socket.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got >= 0) {
    return got == 0;
  }
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

}  // namespace quill
