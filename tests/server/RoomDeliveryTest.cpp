#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/Cycles.h"
#include "server/UserConnection.h"
#include "support/DeliveryLedger.h"

namespace quill::test {
namespace {

using std::chrono::milliseconds;

// Windows this small (the reader's, and the server's send buffer for it)
// keep what a reader has not taken in the server's log, not in the kernel.
constexpr int kSmallWindow = 4096;
constexpr std::size_t kLongLine = 60000;

class RoomDelivery : public Cycles {
 protected:
  // Runs cycles, taking in what the peers got meanwhile, until each peer
  // holds `count` lines.
  bool deliverAll(std::vector<LoopbackPeer*> peers, std::size_t count) {
    return cycleUntil([&] {
      for (LoopbackPeer* peer : peers) {
        if (linesOf(peer->received()).size() < count) return false;
      }
      return true;
    });
  }

  // Runs cycles until the socket of registry[index] has taken nothing for
  // a while: the last window updates of a full connection have come in.
  bool settled(std::size_t index) {
    int quietCycles = 0;
    RoomLog::Position last = registry[index]->connection().position();
    return cycleUntil([&] {
      const RoomLog::Position position = registry[index]->connection().position();
      quietCycles = position == last ? quietCycles + 1 : 0;
      last = position;
      return quietCycles >= 10;
    });
  }
};

// Twenty users read all the time; each sends one long line, and all twenty
// are in the server's hands before one cycle takes them: the burst is in
// the log once, nobody is dropped, and everyone gets the lines in turn order.
TEST_F(RoomDelivery, AFanInOfLongLinesInOneCycleReachesEveryUserInRegistryOrder) {
  constexpr std::size_t kUsers = 20;
  std::vector<LoopbackPeer> users;
  for (std::size_t i = 0; i < kUsers; ++i) users.push_back(joinNamed(numberedName("u", i)));
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kUsers; ++i) {
    const std::string text = numberedText(i, kLongLine);
    ASSERT_TRUE(users[i].send(text + "\r\n"));
    expected.push_back(numberedName("u", i) + ": " + text);
  }
  for (std::size_t i = 0; i < kUsers; ++i) ASSERT_TRUE(arrived(i, static_cast<int>(kLongLine)));
  loop->runCycle(kLongestTestWaitMs);
  EXPECT_EQ(relayLines().size(), kUsers) << "one cycle relays every user's line";

  std::vector<LoopbackPeer*> peers;
  for (auto& user : users) peers.push_back(&user);
  ASSERT_TRUE(deliverAll(peers, kUsers));
  for (std::size_t i = 0; i < kUsers; ++i) EXPECT_EQ(linesOf(users[i].received()), expected) << "user " << i;
  EXPECT_EQ(registry.size(), kUsers) << "nobody is dropped";
}

TEST_F(RoomDelivery, TheLogIsHeldForTheSlowestReaderAndFreedOnceEveryoneHasPassed) {
  auto ann = joinNamed("ann");
  auto lagging = joinNamed("lagging", kSmallWindow);
  smallSendBuffer(1);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ann.send(numberedText(i, kLongLine) + "\r\n"));
  ASSERT_TRUE(deliverAll({&ann}, 20));
  EXPECT_GT(loop->roomLog().heldBytes(), 0u) << "the lagging reader still needs its lines";
  EXPECT_EQ(loop->roomLog().front(), registry[1]->connection().position());

  ASSERT_TRUE(deliverAll({&lagging}, 20));
  ASSERT_TRUE(cycleUntil([&] { return loop->roomLog().heldBytes() == 0; }));
  EXPECT_EQ(loop->roomLog().blocksHeld(), 0u);
  EXPECT_EQ(registry[0]->connection().position(), loop->roomLog().end());
}

// Far behind and taking nothing: dropped once 2 s have passed since its
// socket last took a byte, not before; the drop is a due time the loop
// wakes for, and the other users lose nothing.
TEST_F(RoomDelivery, AReaderFarBehindWhoseSocketTakesNothingForTwoSecondsIsDropped) {
  auto ann = joinNamed("ann");
  auto sink = joinNamed("sink", kSmallWindow);
  smallSendBuffer(1);
  constexpr int kLines = 40;  // 2.4 MB
  for (int i = 0; i < kLines; ++i) ASSERT_TRUE(ann.send(numberedText(i, kLongLine) + "\r\n"));
  ASSERT_TRUE(deliverAll({&ann}, kLines));
  ASSERT_GT(loop->roomLog().heldBytes(), kMaxBehindBytes);
  ASSERT_TRUE(settled(1));

  now += milliseconds(1900);
  for (int i = 0; i < 5; ++i) loop->runCycle(kLongestTestWaitMs);
  EXPECT_FALSE(printedLatin1(droppedLine(kOutputQueueFull, "sink"))) << "not yet: its socket took bytes under 2 s ago";
  const int waitMs = loop->nextWaitMs();
  EXPECT_GE(waitMs, 0) << "a pending drop is a time-out";
  EXPECT_LE(waitMs, ServerLoop::kMaxWaitMs);

  now += milliseconds(200);
  ASSERT_TRUE(cycleUntil([&] { return printedLatin1(droppedLine(kOutputQueueFull, "sink")); }));
  EXPECT_TRUE(sink.waitClosed());
  ASSERT_TRUE(cycleUntil([&] { return loop->roomLog().heldBytes() == 0; })) << "its share of the log is freed";
  ann.send("after\r\n");
  ASSERT_TRUE(cycleUntil([&] { return linesOf(ann.received()).size() == kLines + 1; }));
  loop->runCycle(kLongestTestWaitMs);  // the read that finds nothing more
  EXPECT_EQ(loop->nextWaitMs(), -1) << "nothing is due any more";
}

// A burst leaves a reader megabytes behind, but its socket takes bytes every
// 1.5 s: it is never dropped, and in the end it has every line.
TEST_F(RoomDelivery, AReaderFarBehindThatKeepsTakingBytesIsNeverDropped) {
  auto ann = joinNamed("ann");
  auto slow = joinNamed("slow", kSmallWindow);
  smallSendBuffer(1);
  constexpr int kLines = 60;  // 3.6 MB
  for (int i = 0; i < kLines; ++i) ASSERT_TRUE(ann.send(numberedText(i, kLongLine) + "\r\n"));
  ASSERT_TRUE(deliverAll({&ann}, kLines));
  for (int step = 0; step < 8; ++step) {
    const RoomLog::Position taken = loop->roomLog().front();
    ASSERT_GT(loop->roomLog().end() - taken, kMaxBehindBytes) << "step " << step;
    now += milliseconds(1500);
    // The reader reads until its socket at the server has taken something.
    ASSERT_TRUE(cycleUntil([&] {
      slow.received();
      return loop->roomLog().front() > taken;
    })) << "step "
        << step;
    ASSERT_FALSE(printedLatin1(droppedLine(kOutputQueueFull, "slow"))) << "step " << step;
  }
  ASSERT_TRUE(deliverAll({&slow}, kLines));
  std::vector<std::string> expected;
  for (int i = 0; i < kLines; ++i) expected.push_back("ann: " + numberedText(i, kLongLine));
  EXPECT_EQ(linesOf(slow.received()), expected);
}

// The name is taken before the cycle's turns, so the newcomer is announced
// before the lines of its first cycle and gets every one of them, its own
// first line included.
TEST_F(RoomDelivery, ANewUserIsNamedBeforeTheTurnsAndGetsEveryLineOfItsFirstCycle) {
  auto ann = joinNamed("ann");
  ASSERT_TRUE(ann.send("a1\r\n"));
  LoopbackPeer newcomer(port);
  ASSERT_TRUE(newcomer.send("new\r\nfirst\r\n"));
  ASSERT_TRUE(arrived(0, 4));
  ASSERT_TRUE(connectionPending());
  ASSERT_TRUE(cycleUntil([&] { return printed(u"new: first"); }));
  const std::vector<Text> expectedConsole{connectedText("ann"), connectedText("new"), u"ann: a1", u"new: first"};
  EXPECT_EQ(console.lines, expectedConsole);
  ASSERT_TRUE(deliverAll({&newcomer, &ann}, 2));
  EXPECT_EQ(linesOf(newcomer.received()), (std::vector<std::string>{"ann: a1", "new: first"}));
}

}  // namespace
}  // namespace quill::test
