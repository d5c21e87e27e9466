#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/DeliveryLedger.h"
#include "support/ProcStats.h"
#include "support/RelayReader.h"
#include "support/RunningServer.h"

namespace quill::test {
namespace {

class ServerDelivery : public RunningServer {};

// With the server stopped, a user sends 1,000 lines and closes: every byte
// waits in the server's kernel. The relay of its first line to it draws a
// reset, and still all 1,000 are relayed before the user is reported gone.
TEST_F(ServerDelivery, AUserWhoseLinesAllReachedTheServerHasThemAllRelayedAfterItCloses) {
  auto observer = join("obs");
  auto leaver = join("lv");
  DeliveryLedger ledger;
  server.process().signal(SIGSTOP);
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += ledger.next("lv") + "\r\n";
  ASSERT_TRUE(leaver->raw().send(burst));
  leaver->raw().close();
  server.process().signal(SIGCONT);

  ReceivedLog log;
  EXPECT_TRUE(RelayReader(observer->raw().fd()).readUntil(log, atLeastLines(1000)));
  const std::vector<std::string> senders{"lv"};
  EXPECT_EQ(ledger.audit(log, senders, Coverage::Complete), "");
  EXPECT_TRUE(server.waitForConsoleLine(disconnectedLine("lv")));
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
