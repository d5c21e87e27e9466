#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/LoopbackPeer.h"
#include "support/Texts.h"

namespace quill::test {

// The real executable running "runserver" on a free loopback port.
class ServerProcess {
 public:
  // Starts the server on `port`, or on a free one when 0; started() tells
  // whether its status line came.
  explicit ServerProcess(const ChildProcess::Options& options = {}, std::uint16_t port = 0);

  bool started() const { return started_; }
  std::uint16_t port() const { return port_; }
  ChildProcess& process() { return *process_; }
  const std::string& console() const { return process_->out(); }

  // Waits until the server console shows `line` (CR LF appended).
  bool waitForConsoleLine(const std::string& line, Deadline deadline = Deadline());

 private:
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t port_ = 0;
  bool started_ = false;
};

// A raw chat user: connected, its name line sent.
class ChatPeer {
 public:
  // A receive buffer size other than 0 is set before connecting.
  ChatPeer(std::uint16_t port, const std::string& name, int receiveBufferBytes = 0);

  bool connected() const { return peer_.connected(); }
  LoopbackPeer& raw() { return peer_; }

  bool say(const std::string& text) { return peer_.send(text + "\r\n"); }
  std::optional<std::string> nextLine(Deadline deadline = Deadline()) { return peer_.readLine(deadline); }
  // Reads lines until one equals `line`; false on deadline or close.
  bool waitForLine(const std::string& line, Deadline deadline = Deadline());

 private:
  LoopbackPeer peer_;
};

}  // namespace quill::test
