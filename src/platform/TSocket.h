#pragma once

#include <cstdint>
#include <memory>

#include "platform/Text.h"

namespace quill {

// One IPv4 TCP socket descriptor, owned: closed by Close() or when the last
// reference goes. Failures give the null result (a null pointer, 0, false);
// nothing here prints.
class TSocket {
 public:
  // A new blocking IPv4 stream socket, or null when the system gives none.
  static std::shared_ptr<TSocket> CreateTCP();

  // Takes ownership of a descriptor; its peer address is asked once. Urgent
  // (out-of-band) bytes are read in line with the rest on every socket.
  explicit TSocket(int fd);
  ~TSocket();
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  int fd() const { return fd_; }

  // Binds to 0.0.0.0 and the low 16 bits of the port.
  bool Bind(std::int32_t port);
  bool Listen(int backlog);
  // Waits up to timeoutMs (0: a pure poll) for a pending connection and takes
  // it; null when none is pending (errno 0) or accept fails (errno says why).
  std::shared_ptr<TSocket> Accept(int timeoutMs);
  // ip: the first octet in the most significant byte.
  bool Connect(std::uint32_t ip, std::int32_t port);

  // The system's result, a failure becoming 0. Sends never raise SIGPIPE.
  int Recv(void* buffer, int count, int flags = 0);
  int Send(const void* buffer, int count, int flags = 0);

  // Bytes waiting to be read, urgent ones included: not 0 while a read could
  // take a byte without waiting. Never waits; 0 when nothing can be read.
  int ReadAvail() const;

  // True once the peer has closed or reset the connection and nothing it sent
  // is left to read; never waits.
  bool PeerClosed() const;

  // The peer's address as cached when the socket was made, 0 when unknown.
  std::uint32_t RemoteIp() const { return remoteIp_; }

  bool setNonBlocking();
  bool setNoDelay();
  bool setReuseAddress();

  void Close();

  // One pending connection taken without waiting, or why none was: error 0
  // when none is pending, else the system's error (EMFILE, ...).
  struct AcceptResult {
    std::shared_ptr<TSocket> socket;
    int error = 0;
  };
  AcceptResult acceptPending();

 private:
  void cachePeerAddress();

  int fd_;
  std::uint32_t remoteIp_ = 0;
};

// "a.b.c.d", most significant byte first.
Text dottedIp(std::uint32_t ip);

}  // namespace quill
