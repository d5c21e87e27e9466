#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/ProcStats.h"
#include "support/RunningServer.h"

namespace quill::test {
namespace {

// No peer, however it behaves, may hold up the others.
class ServerUnderBadPeers : public RunningServer {};

TEST_F(ServerUnderBadPeers, ASilentUserAndANamelessConnectionStallNobody) {
  LoopbackPeer nameless(server.port());
  auto quiet = join("quiet");
  LoopbackPeer halfName(server.port());
  halfName.send("hal");
  auto ann = join("ann");
  ann->say("anyone?");
  EXPECT_EQ(ann->nextLine(), "ann: anyone?");
  EXPECT_EQ(quiet->nextLine(), "ann: anyone?");
  EXPECT_EQ(nameless.received(), "") << "a connection without a name gets no relay lines";
}

TEST_F(ServerUnderBadPeers, APartialLineWaitsWhileOthersSpeak) {
  auto bob = join("bob");
  auto ann = join("ann");
  bob->raw().send("half");
  ann->say("meanwhile");
  EXPECT_EQ(ann->nextLine(), "ann: meanwhile");
  bob->raw().send(" done\r\n");
  EXPECT_EQ(ann->nextLine(), "bob: half done");
}

TEST_F(ServerUnderBadPeers, ADepartedUserYieldsNoEmptyLinesAndIsReported) {
  auto ann = join("ann");
  {
    auto bob = join("bob");
    bob->say("last words");
    bob->raw().send("and a tail");
  }
  EXPECT_EQ(ann->nextLine(), "bob: last words");
  EXPECT_EQ(ann->nextLine(), "bob: and a tail");
  EXPECT_TRUE(server.waitForConsoleLine(disconnectedLine("bob")));
  ann->say("after");
  EXPECT_EQ(ann->nextLine(), "ann: after") << "no empty relay lines for a user who has gone";
}

TEST_F(ServerUnderBadPeers, AConnectionEndingInsideItsNameIsAnnouncedThenRemoved) {
  {
    LoopbackPeer shortLived(server.port());
    shortLived.send("partial");
  }
  EXPECT_TRUE(server.waitForConsoleLine(connectedLine("partial")));
  EXPECT_TRUE(server.waitForConsoleLine(disconnectedLine("partial")));
}

TEST_F(ServerUnderBadPeers, AResetConnectionDoesNotEndTheServer) {
  auto ann = join("ann");
  auto bob = join("bob");
  bob->say("about to vanish");
  bob->raw().reset();
  EXPECT_EQ(ann->nextLine(), "bob: about to vanish");
  EXPECT_TRUE(server.waitForConsoleLine(disconnectedLine("bob")));
  ann->say("fine");
  EXPECT_EQ(ann->nextLine(), "ann: fine");
}

TEST_F(ServerUnderBadPeers, AReaderThatNeverReadsIsDroppedWhileTheOthersGetEveryLine) {
  // A small receive window makes the sink's backlog stay in the server's log.
  LoopbackPeer sink(server.port(), 4096);
  sink.send("sink\r\n");
  ASSERT_TRUE(server.waitForConsoleLine(connectedLine("sink")));
  auto ann = join("ann");
  auto bob = join("bob");
  const std::string padding(1000, 'p');
  const std::string dropped = "[WARNING] User dropped, output queue full: 'sink' (IP: 127.0.0.1)";
  int sent = 0;
  for (; sent < 20000 && server.console().find(dropped) == std::string::npos; sent += 50) {
    for (int i = sent; i < sent + 50; ++i) ASSERT_TRUE(ann->say(std::to_string(i) + padding));
    for (int i = sent; i < sent + 50; ++i) {
      ASSERT_EQ(ann->nextLine(), "ann: " + std::to_string(i) + padding);
      ASSERT_EQ(bob->nextLine(), "ann: " + std::to_string(i) + padding);
    }
    server.process().waitForOutput(dropped, 0, Deadline(std::chrono::milliseconds(1)));
  }
  // Far behind, it is dropped once its socket has taken nothing for 2 s.
  EXPECT_TRUE(server.waitForConsoleLine(dropped)) << "after " << sent << " lines";
  EXPECT_TRUE(sink.waitClosed());
}

TEST_F(ServerUnderBadPeers, AnEndlessLineIsDroppedWithBoundedMemory) {
  auto ann = join("ann");
  auto endless = join("endless");
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 64 && endless->raw().send(chunk); ++i) {
  }
  EXPECT_TRUE(server.waitForConsoleLine("[WARNING] User dropped, line too long: 'endless' (IP: 127.0.0.1)"));
  EXPECT_TRUE(endless->raw().waitClosed());
  EXPECT_LT(statusKib(server.process().pid(), "VmHWM"), 32u * 1024);
  ann->say("unharmed");
  EXPECT_EQ(ann->nextLine(), "ann: unharmed");
}

TEST_F(ServerUnderBadPeers, FiveHundredConnectionsAtOnceAreAllAccepted) {
  std::vector<std::unique_ptr<ChatPeer>> users;
  for (int i = 0; i < 500; ++i) {
    // Built by append: GCC 12 warns falsely (-Wrestrict) on "u" + string at -O3.
    users.push_back(std::make_unique<ChatPeer>(server.port(), std::string("u").append(std::to_string(i))));
  }
  EXPECT_TRUE(server.process().waitForCount("[INFO] User connected: ", 500)) << server.console().size();
  users.front()->say("to all");
  EXPECT_TRUE(users.back()->waitForLine("u0: to all"));
}

TEST_F(ServerUnderBadPeers, AnIdleServerUsesNoMeasurableCpu) {
  auto ann = join("ann");
  auto bob = join("bob");
  const double before = cpuSeconds(server.process().pid());
  // Idle time is what is measured here, so this wait is the measurement.
  EXPECT_FALSE(ann->raw().waitFor("never sent", 0, Deadline(std::chrono::milliseconds(1000))));
  EXPECT_LT(cpuSeconds(server.process().pid()) - before, 0.05);
}

TEST(ServerRestart, BindsTheSamePortAtOnceWhileOldConnectionsLinger) {
  std::uint16_t port = 0;
  {
    ServerProcess first;
    ASSERT_TRUE(first.started());
    port = first.port();
    ChatPeer ann(port, "ann");
    ASSERT_TRUE(first.waitForConsoleLine(connectedLine("ann")));
    first.process().signal(SIGKILL);  // the server's side closes first: TIME_WAIT
    first.process().waitExit();
    EXPECT_TRUE(ann.raw().waitClosed());
  }
  ServerProcess second({}, port);
  EXPECT_TRUE(second.started()) << second.console();
}

}  // namespace
}  // namespace quill::test

namespace quill::test {
namespace {

TEST(ServerOutOfDescriptors, RefusesWhatItCannotHoldWithoutSpinningAndRecovers) {
  ChildProcess::Options lowLimit;
  lowLimit.shellPrefix = "ulimit -n 64 &&";
  ServerProcess server(lowLimit);
  ASSERT_TRUE(server.started()) << server.console();
  ChatPeer ann(server.port(), "ann");
  ASSERT_TRUE(server.waitForConsoleLine(connectedLine("ann")));
  const double before = cpuSeconds(server.process().pid());

  std::vector<std::unique_ptr<ChatPeer>> crowd;
  for (int i = 0; i < 200; ++i) {
    crowd.push_back(std::make_unique<ChatPeer>(server.port(), std::string("c").append(std::to_string(i))));
  }
  ann.say("still served");
  EXPECT_EQ(ann.nextLine(), "ann: still served");
  EXPECT_LT(cpuSeconds(server.process().pid()) - before, 1.0) << "the server must not spin";

  crowd.clear();  // the accepted ones leave, the refused ones were closed
  EXPECT_TRUE(server.process().waitForOutput(disconnectedLine("c0")));
  ChatPeer late(server.port(), "late");
  EXPECT_TRUE(server.waitForConsoleLine(connectedLine("late"))) << server.console();
  late.say("made it");
  EXPECT_TRUE(ann.waitForLine("late: made it"));
}

}  // namespace
}  // namespace quill::test
