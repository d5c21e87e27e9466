#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"
#include "support/Deadline.h"

namespace quill::test {

// A raw TCP peer on 127.0.0.1, for talking to the program byte by byte.
class LoopbackPeer {
 public:
  // Connects to 127.0.0.1:port; connected() tells whether it worked. A
  // receive buffer size other than 0 is set before connecting.
  explicit LoopbackPeer(std::uint16_t port, int receiveBufferBytes = 0);
  // Takes an already connected descriptor.
  static LoopbackPeer adopt(int fd);
  LoopbackPeer(LoopbackPeer&& other) noexcept;
  LoopbackPeer& operator=(LoopbackPeer&& other) noexcept;
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  ~LoopbackPeer();

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(std::string_view bytes);

  // Reads until the received bytes, from `from` on, hold `needle`.
  bool waitFor(std::string_view needle, std::size_t from = 0, Deadline deadline = Deadline());
  // Reads one LF-ended line (LF and a CR before it removed) past what earlier
  // readLine calls took; nullopt on deadline or close.
  std::optional<std::string> readLine(Deadline deadline = Deadline());
  // Waits until the peer closes the connection (or resets it).
  bool waitClosed(Deadline deadline = Deadline());
  // Everything received so far, without waiting.
  const std::string& received();

  // Closes with a reset instead of a FIN (SO_LINGER 0).
  void reset();
  void close();

 private:
  LoopbackPeer() = default;
  // One wait for bytes; false once the connection has ended.
  bool pump(int timeoutMs);

  int fd_ = -1;
  bool ended_ = false;
  std::string in_;
  std::size_t lineCursor_ = 0;
};

// A loopback listener on a free port, standing in for a server.
class LoopbackListener {
 public:
  LoopbackListener();

  std::uint16_t port() const { return port_; }
  std::optional<LoopbackPeer> accept(Deadline deadline = Deadline());

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace quill::test
