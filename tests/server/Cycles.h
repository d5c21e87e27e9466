#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "server/ServerLoop.h"
#include "server/TServer.h"
#include "support/FakeConsole.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"
#include "support/Texts.h"
#include "support/UnreadBytes.h"

namespace quill::test {

// The server's cycle run in-process, one cycle at a time, on a real loopback
// listener, with the console recorded and the clock that judges stalled
// readers in the test's hand.
class Cycles : public ::testing::Test {
 protected:
  static constexpr int kLongestTestWaitMs = 20;

  void SetUp() override {
    port = freePort();
    listener = TServer::bb_CreateTCPServer(port);
    ASSERT_NE(listener, nullptr);
    loop = std::make_unique<ServerLoop>(listener, registry, console, [this] { return now; });
  }

  // Runs cycles until `done` holds; false when it never does.
  template <typename Done>
  bool cycleUntil(Done done, Deadline deadline = Deadline()) {
    while (!done()) {
      if (deadline.passed()) return false;
      loop->runCycle(kLongestTestWaitMs);
    }
    return true;
  }

  bool printed(const Text& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }
  bool printedLatin1(const std::string& line) const { return printed(textFromLatin1(line)); }

  LoopbackPeer joinNamed(const std::string& name, int receiveBufferBytes = 0) {
    LoopbackPeer peer(port, receiveBufferBytes);
    peer.send(name + "\r\n");
    EXPECT_TRUE(cycleUntil([&] { return printed(connectedText(name)); }));
    return peer;
  }

  std::vector<Text> relayLines() const {
    std::vector<Text> relays;
    for (const Text& line : console.lines) {
      if (line.find(u"[INFO]") != 0 && line.find(u"[WARNING]") != 0) relays.push_back(line);
    }
    return relays;
  }

  // Waits (running no cycle) until the server's side of registry[index] holds
  // at least `bytes` unread.
  bool arrived(std::size_t index, int bytes) const { return waitForUnread(*registry[index]->stream->Socket(), bytes); }

  // Shrinks the kernel's send buffer of the server's side of registry[index],
  // so that what the user has not taken stays in the room log.
  void smallSendBuffer(std::size_t index) const {
    const int bytes = 4096;
    ::setsockopt(registry[index]->stream->Socket()->fd(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  }

  // Waits (running no cycle) until a connection is pending on the listener.
  bool connectionPending() const {
    pollfd ready{listener->Socket()->fd(), POLLIN, 0};
    return ::poll(&ready, 1, kGenerousWait.count()) == 1;
  }

  std::uint16_t port = 0;
  std::shared_ptr<TSocketStream> listener;
  UserRegistry registry;
  FakeConsole console;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::unique_ptr<ServerLoop> loop;
};

// Lines of a peer's received bytes, CR LF removed.
inline std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace quill::test
