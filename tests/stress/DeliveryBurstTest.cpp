#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "stress/StressKit.h"
#include "support/ProcStats.h"

namespace quill::test {
namespace {

constexpr std::chrono::seconds kBurstWait{60};

struct FanIn {
  std::size_t users;
  std::size_t lineBytes;
};

// Every user reads all the time and sends one long line while the server is
// stopped, so that the lines come to it together: each line is in the log
// once, nobody is dropped, and everyone gets every line.
TEST(DeliveryBurst, AFanInWhileTheServerIsStoppedReachesEveryoneAndDropsNobody) {
  for (const FanIn fanIn : {FanIn{24, 60000}, FanIn{200, 6000}}) {
    SCOPED_TRACE(std::to_string(fanIn.users) + " users");
    ServerProcess server;
    ASSERT_TRUE(server.started()) << server.console();
    const auto names = numberedNames("f", fanIn.users);
    auto users = connectAll(server.port(), names);
    ASSERT_TRUE(consoleShowsEach(server, connectedLine, names));

    DeliveryLedger ledger;
    server.process().signal(SIGSTOP);
    std::vector<ReceivedLog> logs(fanIn.users);
    auto readers = readersOf(users);
    {
      const Deadline deadline(kBurstWait);
      ThreadGroup threads;
      for (std::size_t i = 0; i < fanIn.users; ++i) {
        threads.emplace_back([&, i] { readers[i].readUntil(logs[i], atLeastLines(fanIn.users), deadline); });
      }
      for (std::size_t i = 0; i < fanIn.users; ++i) ASSERT_TRUE(users[i]->say(ledger.next(names[i], fanIn.lineBytes)));
      server.process().signal(SIGCONT);
      // The console gets every line too and is read meanwhile; each line
      // shows its padding's length.
      EXPECT_TRUE(server.process().waitForCount(": 0 " + std::to_string(fanIn.lineBytes) + " ", fanIn.users, deadline));
    }
    for (std::size_t i = 0; i < fanIn.users; ++i) {
      ASSERT_EQ(ledger.audit(logs[i], names, Coverage::Complete), "") << names[i];
    }
    EXPECT_EQ(countOf(server.console(), kDroppedEvent), 0u);
  }
}

// Five hundred users each leave an unfinished 60,000-byte line and close,
// all at once. An observer that reads all the time gets every tail and
// stays; each leaver is reported as disconnected; the tails pass through the
// server's memory about once.
TEST(DeliveryBurst, FiveHundredUsersLeavingWithLongTailsAtOnceLoseNothing) {
  constexpr std::size_t kLeavers = 500;
  constexpr std::size_t kTailBytes = 60000;
  ServerProcess server(withoutAllocatorQuarantine());
  ASSERT_TRUE(server.started()) << server.console();
  const auto names = numberedNames("t", kLeavers);
  ChatPeer observer(server.port(), "observer");
  ASSERT_TRUE(server.waitForConsoleLine(connectedLine("observer")));
  auto leavers = connectAll(server.port(), names);
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, names));
  const pid_t pid = server.process().pid();
  const std::size_t peakBeforeKib = statusKib(pid, "VmHWM");

  DeliveryLedger ledger;
  ReceivedLog log;
  RelayReader reader(observer.raw().fd());
  server.process().signal(SIGSTOP);
  for (std::size_t i = 0; i < kLeavers; ++i) {
    ASSERT_TRUE(leavers[i]->raw().send(ledger.next(names[i], kTailBytes)));
    leavers[i]->raw().close();
  }
  {
    const Deadline deadline(kBurstWait);
    ThreadGroup threads;
    threads.emplace_back([&] { reader.readUntil(log, atLeastLines(kLeavers), deadline); });
    server.process().signal(SIGCONT);
    EXPECT_TRUE(server.process().waitForCount(kDisconnectedEvent, kLeavers, deadline));
  }
  EXPECT_EQ(ledger.audit(log, names, Coverage::Complete), "");
  EXPECT_EQ(countOf(server.console(), kDroppedEvent), 0u);
  EXPECT_FALSE(reader.ended()) << "the observer stays connected";

  // Each tail is held by its user's input, then once in the log and once in
  // the cycle's console text: about twice the tails (58 MiB measured for
  // 29 MiB, 90 MiB with the sanitizers). A copy per reader, or per cycle,
  // would pass three times the tails and a base for the allocator's slack.
  const std::size_t tailsKib = kLeavers * kTailBytes / 1024;
  const std::size_t growthKib = statusKib(pid, "VmHWM") - peakBeforeKib;
  constexpr std::size_t kBaseKib = std::size_t{24} * 1024;
  EXPECT_LT(growthKib, 3 * tailsKib + kBaseKib)
      << "peak memory grew by " << growthKib << " KiB for " << tailsKib << " KiB of tails";
  RecordProperty("PeakGrowthKib", static_cast<int>(growthKib));
  observer.say("still here");
  EXPECT_TRUE(observer.waitForLine("observer: still here"));
}

}  // namespace
}  // namespace quill::test
