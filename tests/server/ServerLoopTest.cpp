/*
 * Runs the server's cycles by hand, so that a test decides what has arrived before a cycle and
 * sees what that one cycle relays.
 */
#include "server/Cycles.h"

namespace quill::test {
namespace {

TEST_F(Cycles, GiveEachUserOneLinePerCycleInRegistryOrder) {
  auto ann = joinNamed("ann");
  auto bob = joinNamed("bob");
  bob.send("b1\r\nb2\r\n");
  ann.send("a1\r\na2\r\n");
  // Wait (running no relay) until the server has both batches in hand.
  ASSERT_EQ(registry.size(), 2u);
  // Each batch is 8 bytes, two letters and CR LF twice; without both waits a cycle could find only
  // one user's lines.
  ASSERT_TRUE(arrived(0, 8));
  ASSERT_TRUE(arrived(1, 8));
  loop->runCycle(kLongestTestWaitMs);
  EXPECT_EQ(relayLines(), (std::vector<Text>{u"ann: a1", u"bob: b1"}));
  loop->runCycle(kLongestTestWaitMs);
  EXPECT_EQ(relayLines(), (std::vector<Text>{u"ann: a1", u"bob: b1", u"ann: a2", u"bob: b2"}));
}

TEST_F(Cycles, ANamelessConnectionKeepsItsPlaceAndIsAnnouncedWhenItsNameCompletes) {
  LoopbackPeer early(port);
  early.send("ea");
  // The unnamed connection must be registered before ann joins, or it would not be first.
  ASSERT_TRUE(cycleUntil([&] { return registry.size() == 1; }));
  auto ann = joinNamed("ann");
  ann.send("hello\r\n");
  ASSERT_TRUE(cycleUntil([&] { return printed(u"ann: hello"); }));
  early.send("rly\r\n");
  ASSERT_TRUE(cycleUntil([&] { return printed(connectedText("early")); }));
  EXPECT_EQ(registry.front()->name, u"early") << "acceptance order is kept";
  EXPECT_EQ(ann.readLine(), "ann: hello");
}

}  // namespace
}  // namespace quill::test
