#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/DeliveryLedger.h"
#include "support/ProcStats.h"
#include "support/RelayReader.h"
#include "support/RunningServer.h"

namespace quill::test {
namespace {

class ServerDelivery : public RunningServer {};

// Waits until the socket's send queue is empty: the peer's kernel has it all.
bool allSent(int fd) {
  Deadline deadline;
  for (int unsent = 1; unsent > 0;) {
    if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || deadline.passed()) return false;
    if (unsent > 0) ::poll(nullptr, 0, 1);
  }
  return true;
}

// With the server stopped, a user sends 1,000 lines and closes: every byte
// waits in the server's kernel. The relay of its first line to it draws a
// reset, and still all 1,000 are relayed before the user is reported gone.
TEST_F(ServerDelivery, AUserWhoseLinesAllReachedTheServerHasThemAllRelayedAfterItCloses) {
  auto observer = join("obs");
  auto leaver = join("lv");
  DeliveryLedger ledger;
  server.process().signal(SIGSTOP);
  // More than one read's worth of bytes, so that most of it is still in the
  // kernel when the relay to the leaver fails.
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += ledger.next("lv", 100) + "\r\n";
  ASSERT_TRUE(leaver->raw().send(burst));
  ASSERT_TRUE(allSent(leaver->raw().fd())) << "every byte reached the server";
  leaver->raw().close();
  server.process().signal(SIGCONT);

  ReceivedLog log;
  {
    // The console gets every line too and is read meanwhile.
    std::jthread reader([&] { RelayReader(observer->raw().fd()).readUntil(log, atLeastLines(1000)); });
    EXPECT_TRUE(server.waitForConsoleLine(disconnectedLine("lv")));
  }
  const std::vector<std::string> senders{"lv"};
  EXPECT_EQ(ledger.audit(log, senders, Coverage::Complete), "");
}

// An idle server sleeps in its wait until a socket wakes it: with fifty
// users connected and nobody talking, its thread hardly runs at all (a
// 10 ms time-out would be some 200 wake-ups in 2 s).
TEST_F(ServerDelivery, AnIdleServerWithFiftyUsersHardlyEverWakes) {
  std::vector<std::unique_ptr<ChatPeer>> users;
  for (const std::string& name : numberedNames("idle", 50)) users.push_back(join(name));
  users.front()->say("settle");
  ASSERT_TRUE(users.back()->waitForLine("idle0: settle"));
  const pid_t pid = server.process().pid();
  const std::size_t before = contextSwitches(pid);
  // Idle time is what is measured here, so this wait is the measurement.
  EXPECT_FALSE(users.front()->raw().waitFor("never sent", 0, Deadline(std::chrono::milliseconds(2000))));
  const std::size_t switches = contextSwitches(pid) - before;
  EXPECT_LT(switches, 20u);
  RecordProperty("IdleContextSwitches", static_cast<int>(switches));
}

}  // namespace
}  // namespace quill::test
