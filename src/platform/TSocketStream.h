#pragma once

#include <memory>
#include <string>

#include "platform/Text.h"

namespace quill {

class TSocket;

// A byte stream over one socket, with the chat line read and write. It holds
// no read buffer: a line read takes from the socket only that line's bytes
// and terminator, so what follows stays counted by TSocket::ReadAvail.
class TSocketStream {
 public:
  static std::shared_ptr<TSocketStream> Create(std::shared_ptr<TSocket> socket, bool autoClose = true);

  TSocketStream(std::shared_ptr<TSocket> socket, bool autoClose);
  TSocketStream(const TSocketStream&) = delete;
  TSocketStream& operator=(const TSocketStream&) = delete;

  const std::shared_ptr<TSocket>& Socket() const { return socket_; }

  // Bytes received / taken, 0 to count.
  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);

  // One chat line: text then CR LF in a single send. 1 when every byte was
  // taken, else 0; never raises, also when the peer has gone.
  int WriteLine(TextView text);

  // Blocks until a terminator arrives or the connection ends; then gives what
  // arrived, and the empty text at once at every later call.
  Text ReadLine();

  // Closes the socket when the stream was created with auto-close.
  void Close();

 private:
  std::shared_ptr<TSocket> socket_;
  bool autoClose_;
  bool ended_ = false;
};

}  // namespace quill
