/*
 * Puts a misbehaving connection next to ordinary users of a running server and checks that the
 * ordinary ones still get their lines. The bad peers use raw sends, closes and resets, which allow
 * half a name, half a line or a broken connection. The console tells how each departure was
 * judged: disconnected, or dropped with a reason. The restart test stands apart, as it starts and
 * kills a server of its own.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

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
  // Ann's line has reached the two named users by now, so an empty result here means the unnamed
  // connection was passed over.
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

// Leaving the inner scope closes bob's connection with an unfinished line pending; that tail is
// still relayed, as a line of its own.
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

// The close ends the name in place of CR LF, so the user is announced under what had arrived and
// then reported gone.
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
  const std::string dropped = droppedLine(kOutputQueueFull, "sink");
  int sent = 0;
  // Lines go out in batches of 50, about 50 KB, and ann and bob read each batch before the next,
  // so that only the sink falls behind. The bound of 20000 lines ends the loop if the drop never
  // shows.
  for (; sent < 20000 && server.console().find(dropped) == std::string::npos; sent += 50) {
    for (int i = sent; i < sent + 50; ++i) ASSERT_TRUE(ann->say(std::to_string(i) + padding));
    for (int i = sent; i < sent + 50; ++i) {
      ASSERT_EQ(ann->nextLine(), "ann: " + std::to_string(i) + padding);
      ASSERT_EQ(bob->nextLine(), "ann: " + std::to_string(i) + padding);
    }
    // A pause of at most 1 ms for the drop line; the result is ignored because the loop condition
    // searches the console again.
    server.process().waitForOutput(dropped, 0, Deadline(std::chrono::milliseconds(1)));
  }
  // Far behind, it is dropped once its socket has taken nothing for 2 s.
  EXPECT_TRUE(server.waitForConsoleLine(dropped)) << "after " << sent << " lines";
  EXPECT_TRUE(sink.waitClosed());
}

TEST_F(ServerUnderBadPeers, AnEndlessLineIsDroppedWithBoundedMemory) {
  auto ann = join("ann");
  auto endless = join("endless");
  const std::string chunk(std::size_t{64} * 1024, 'x');
  // Sends up to 64 chunks of 64 KiB, 4 MiB without a line end, and stops early once a send fails
  // because the server has closed the connection.
  for (int i = 0; i < 64 && endless->raw().send(chunk); ++i) {
  }
  EXPECT_TRUE(server.waitForConsoleLine(droppedLine(kLineTooLong, "endless")));
  EXPECT_TRUE(endless->raw().waitClosed());
  // VmHWM is the peak resident size, so a passing spike counts even if the memory was freed since;
  // the limit is 32 MiB.
  EXPECT_LT(statusKib(server.process().pid(), "VmHWM"), 32u * 1024);
  ann->say("unharmed");
  EXPECT_EQ(ann->nextLine(), "ann: unharmed");
}

TEST_F(ServerUnderBadPeers, AnIdleServerUsesNoMeasurableCpu) {
  auto ann = join("ann");
  auto bob = join("bob");
  const pid_t pid = server.process().pid();
  const std::optional<double> before = cpuSecondsIfRunning(pid);
  ASSERT_TRUE(before) << "the server has gone: " << server.console();
  // Idle time is what is measured here, so this wait is the measurement.
  EXPECT_FALSE(ann->raw().waitFor("never sent", 0, Deadline(std::chrono::milliseconds(1000))));
  const std::optional<double> after = cpuSecondsIfRunning(pid);
  ASSERT_TRUE(after) << "the server has gone while idle: " << server.console();
  // At most 50 ms of processor time in about one second of idling, which a loop that polls without
  // sleeping would exceed.
  EXPECT_LT(*after - *before, 0.05);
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
    // Ann is still open when the server dies, which makes the server's side the one that closes
    // first.
    EXPECT_TRUE(ann.raw().waitClosed());
  }
  // Asks for the very port just given up; on Linux a plain bind would fail while the old
  // connection lingers there, unless the listener sets SO_REUSEADDR.
  ServerProcess second({}, port);
  EXPECT_TRUE(second.started()) << second.console();
}

}  // namespace
}  // namespace quill::test
