/*
 * Drives ServerLoop from the test thread over real loopback sockets, so that relay order can be
 * checked cycle by cycle. Peers send bytes, runCycle() moves them through the registry, and the
 * recorded console lines tell when a join or a relay has happened. Nothing is accepted or relayed
 * between calls to runCycle().
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "server/ServerLoop.h"
#include "server/TServer.h"
#include "support/FakeConsole.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"

namespace quill {
namespace {

// The server's cycle run in-process, one cycle at a time, on a real loopback
// listener, with the console recorded.
class Cycles : public ::testing::Test {
 protected:
  void SetUp() override {
    port = test::freePort();
    auto listener = TServer::bb_CreateTCPServer(port);
    ASSERT_NE(listener, nullptr);
    loop = std::make_unique<ServerLoop>(listener, registry, console);
  }

  // Runs cycles until `done` holds; false when it never does.
  template <typename Done>
  bool cycleUntil(Done done) {
    test::Deadline deadline;
    while (!done()) {
      // The condition is tested before the deadline and before each cycle, so a condition that
      // already holds runs no cycle at all.
      if (deadline.passed()) return false;
      loop->runCycle();
    }
    return true;
  }

  bool printed(const Text& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }

  test::LoopbackPeer joinNamed(const std::string& name) {
    test::LoopbackPeer peer(port);
    peer.send(name + "\r\n");
    const Text announced = u"[INFO] User connected: '" + textFromLatin1(name) + u"' (IP: 127.0.0.1)";
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; after a failed join the peer is still returned.
    EXPECT_TRUE(cycleUntil([&] { return printed(announced); }));
    return peer;
  }

  std::vector<Text> relayLines() const {
    std::vector<Text> relays;
    for (const Text& line : console.lines) {
      // Keeps whatever does not start with [INFO], so an unexpected [WARNING] line would show up
      // in the comparison too.
      if (line.find(u"[INFO]") != 0) relays.push_back(line);
    }
    return relays;
  }

  std::uint16_t port = 0;
  UserRegistry registry;
  test::FakeConsole console;
  // Declared last so that it is destroyed first, while the registry and console it was given still
  // exist.
  std::unique_ptr<ServerLoop> loop;
};

TEST_F(Cycles, GiveEachUserOneLinePerCycleInRegistryOrder) {
  auto ann = joinNamed("ann");
  auto bob = joinNamed("bob");
  bob.send("b1\r\nb2\r\n");
  ann.send("a1\r\na2\r\n");
  // Wait (running no relay) until the server has both batches in hand.
  ASSERT_EQ(registry.size(), 2u);
  test::Deadline deadline;
  // Each batch is two lines of two characters plus CR LF, 8 bytes. Were a cycle run sooner, one
  // user's line might be missing from it and the expected order would no longer be certain.
  while (registry[0]->stream->Socket()->ReadAvail() < 8 || registry[1]->stream->Socket()->ReadAvail() < 8) {
    ASSERT_FALSE(deadline.passed());
  }
  loop->runCycle();
  EXPECT_EQ(relayLines(), (std::vector<Text>{u"ann: a1", u"bob: b1"}));
  loop->runCycle();
  EXPECT_EQ(relayLines(), (std::vector<Text>{u"ann: a1", u"bob: b1", u"ann: a2", u"bob: b2"}));
}

TEST_F(Cycles, ANamelessConnectionKeepsItsPlaceAndIsAnnouncedWhenItsNameCompletes) {
  test::LoopbackPeer early(port);
  early.send("ea");
  // The registry holds the connection although "ea" has no terminator yet, so this wait looks at
  // its size and not for an announcement.
  ASSERT_TRUE(cycleUntil([&] { return registry.size() == 1; }));
  auto ann = joinNamed("ann");
  ann.send("hello\r\n");
  ASSERT_TRUE(cycleUntil([&] { return printed(u"ann: hello"); }));
  early.send("rly\r\n");
  ASSERT_TRUE(cycleUntil([&] { return printed(u"[INFO] User connected: 'early' (IP: 127.0.0.1)"); }));
  EXPECT_EQ(registry.front()->name, u"early") << "acceptance order is kept";
  EXPECT_EQ(ann.readLine(), "ann: hello");
}

}  // namespace
}  // namespace quill
