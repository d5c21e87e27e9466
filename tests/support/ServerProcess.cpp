#include "support/ServerProcess.h"

#include "support/Ports.h"

namespace quill::test {

namespace {

constexpr int kStartAttempts = 5;

}  // namespace

// A free port can be taken by someone else between the check and the bind;
// a few attempts make that race harmless.
ServerProcess::ServerProcess(const ChildProcess::Options& options, std::uint16_t port) {
  const int attempts = port == 0 ? kStartAttempts : 1;
  for (int attempt = 0; attempt < attempts && !started_; ++attempt) {
    port_ = port == 0 ? freePort() : port;
    process_ = std::make_unique<ChildProcess>(options);
    process_->write("runserver\n" + std::to_string(port_) + "\n");
    const std::string created = "[STATUS] Server on Port " + std::to_string(port_) + " created!\r\n";
    const std::string refused = "Unable to Create Server on Port ";
    Deadline deadline;
    while (!deadline.passed() && !started_) {
      started_ = process_->waitForOutput(created, 0, Deadline(std::chrono::milliseconds(100)));
      if (process_->out().find(refused) != std::string::npos) {
        break;
      }
    }
  }
}

bool ServerProcess::waitForConsoleLine(const std::string& line, Deadline deadline) {
  // Searches from the start of the output, so a line printed before the call also counts.
  return process_->waitForOutput(line + "\r\n", 0, deadline);
}

ChatPeer::ChatPeer(std::uint16_t port, const std::string& name, int receiveBufferBytes)
    : peer_(port, receiveBufferBytes) {
  if (peer_.connected()) {
    peer_.send(name + "\r\n");
  }
}

bool ChatPeer::waitForLine(const std::string& line, Deadline deadline) {
  // Lines that don't match are consumed, and later reads won't see them.
  while (auto got = peer_.readLine(deadline)) {
    if (*got == line) {
      return true;
    }
  }
  return false;
}

}  // namespace quill::test
