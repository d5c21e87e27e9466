#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "stress/StressKit.h"
#include "support/ProcStats.h"

namespace quill::test {
namespace {

using std::chrono::seconds;

// Megabytes move in these tests; the sanitizer build needs the time.
constexpr seconds kStormWait{60};
// A receive window this small makes a non-reader's backlog stay in the
// server's log instead of in the kernel.
constexpr int kSmallWindow = 4096;

std::string droppedForQueueLine(const std::string& name) {
  return "[WARNING] User dropped, output queue full: '" + name + "' (IP: 127.0.0.1)";
}

// Sends `count` numbered lines of `sender`; stops at the first failed send.
void sendLines(ChatPeer& sender, const std::string& name, DeliveryLedger& ledger, std::size_t count,
               std::size_t padding) {
  for (std::size_t i = 0; i < count && sender.say(ledger.next(name, padding)); ++i) {
  }
}

std::string lastLineOf(const std::string& sender, std::size_t count, std::size_t padding) {
  return sender + ": " + numberedText(count - 1, padding);
}

// 45 readers and 5 users that never read. Four of the readers send 2,000
// lines of 1 KB each, all at once: about 8 MB reaches every user. The kernel
// may hold up to 4 MiB (tcp_wmem's default maximum) of a non-reader's backlog
// before it falls behind in the server's log, so 8 MB leaves it past the
// 1 MiB cap whatever the kernel does; it is dropped once its socket has
// taken nothing for 2 s.
TEST(BroadcastStorm, ReadersGetEveryLineWhileNonReadersAreDroppedWithBoundedMemory) {
  constexpr std::size_t kReaders = 45;
  constexpr std::size_t kSinks = 5;
  constexpr std::size_t kSenders = 4;
  constexpr std::size_t kLinesEach = 2000;
  constexpr std::size_t kPadding = 1000;
  ServerProcess server(withoutAllocatorQuarantine());
  ASSERT_TRUE(server.started()) << server.console();
  const auto readerNames = numberedNames("r", kReaders);
  const auto sinkNames = numberedNames("sink", kSinks);
  const std::vector<std::string> senderNames(readerNames.begin(), readerNames.begin() + kSenders);
  auto readers = connectAll(server.port(), readerNames);
  auto sinks = connectAll(server.port(), sinkNames, kSmallWindow);
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, concat(readerNames, sinkNames)));
  const pid_t pid = server.process().pid();
  const std::size_t peakBeforeKib = statusKib(pid, "VmHWM");

  DeliveryLedger ledger;
  std::vector<ReceivedLog> logs(kReaders);
  auto relayReaders = readersOf(readers);
  {
    const Deadline deadline(kStormWait);
    ThreadGroup threads;
    for (std::size_t i = 0; i < kReaders; ++i) {
      threads.emplace_back(
          [&, i] { relayReaders[i].readUntil(logs[i], atLeastLines(kSenders * kLinesEach), deadline); });
    }
    for (std::size_t i = 0; i < kSenders; ++i) {
      threads.emplace_back([&, i] { sendLines(*readers[i], senderNames[i], ledger, kLinesEach, kPadding); });
    }
    // The console gets every relay line too: it must be read meanwhile, or
    // the server would wait on it.
    for (const std::string& sender : senderNames) {
      EXPECT_TRUE(server.waitForConsoleLine(lastLineOf(sender, kLinesEach, kPadding), deadline)) << sender;
    }
  }

  for (std::size_t i = 0; i < kReaders; ++i) {
    EXPECT_EQ(ledger.audit(logs[i], senderNames, Coverage::Complete), "") << "reader " << readerNames[i];
  }
  const Deadline sinksDeadline;
  for (std::size_t i = 0; i < kSinks; ++i) {
    if (!server.waitForConsoleLine(droppedForQueueLine(sinkNames[i]), sinksDeadline)) {
      ADD_FAILURE() << sinkNames[i] << " was not dropped";
      continue;
    }
    // What reached a dropped user before its connection closed is still each
    // sender's lines from the first, in order, whole.
    ReceivedLog sinkLog;
    EXPECT_TRUE(RelayReader(sinks[i]->raw().fd()).readToEnd(sinkLog, sinksDeadline)) << sinkNames[i];
    EXPECT_EQ(ledger.audit(sinkLog, senderNames, Coverage::Prefix), "") << sinkNames[i];
  }
  EXPECT_EQ(countOf(server.console(), "[WARNING] User dropped"), kSinks) << "only the non-readers are dropped";

  // A copy of the broadcast per user would hold each sink's whole 8 MB, over
  // 40 MB in all (45 MiB measured once). The room log holds each line once,
  // at most the broadcast itself while the sinks hold its front (5.5 MiB
  // measured).
  const std::size_t growthKib = statusKib(pid, "VmHWM") - peakBeforeKib;
  EXPECT_LT(growthKib, 28u * 1024) << "peak memory grew by " << growthKib << " KiB";
  RecordProperty("PeakGrowthKib", static_cast<int>(growthKib));
}

// 10 readers, 2 of them sending 1,000 lines each, and 20 users that read a
// while and then reset their connections while the broadcast goes on.
TEST(BroadcastStorm, UsersResettingMidBroadcastLeaveTheOthersUnaffected) {
  constexpr std::size_t kReaders = 10;
  constexpr std::size_t kSenders = 2;
  constexpr std::size_t kDoomed = 20;
  constexpr std::size_t kLinesEach = 1000;
  constexpr std::size_t kDoomedLines = 5;
  constexpr std::size_t kPadding = 200;
  ServerProcess server;
  ASSERT_TRUE(server.started()) << server.console();
  const auto readerNames = numberedNames("r", kReaders);
  const auto doomedNames = numberedNames("d", kDoomed);
  const std::vector<std::string> senderNames(readerNames.begin(), readerNames.begin() + kSenders);
  auto readers = connectAll(server.port(), readerNames);
  // Their small windows keep lines waiting for them in the server when they go.
  auto doomed = connectAll(server.port(), doomedNames, kSmallWindow);
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, concat(readerNames, doomedNames)));

  DeliveryLedger ledger;
  for (std::size_t i = 0; i < kDoomed; ++i) {
    for (std::size_t line = 0; line < kDoomedLines; ++line) ASSERT_TRUE(doomed[i]->say(ledger.next(doomedNames[i])));
  }
  std::vector<ReceivedLog> logs(kReaders);
  auto relayReaders = readersOf(readers);
  Progress resets;
  {
    const Deadline deadline(kStormWait);
    ThreadGroup threads;
    for (std::size_t i = 0; i < kReaders; ++i) {
      threads.emplace_back(
          [&, i] { relayReaders[i].readUntil(logs[i], linesFromEach(senderNames, kLinesEach), deadline); });
    }
    // Each resets after a different number of lines, all within the first
    // half of the broadcast; the second half waits for the last reset.
    for (std::size_t i = 0; i < kDoomed; ++i) {
      threads.emplace_back([&, i] {
        ReceivedLog seen;
        RelayReader(doomed[i]->raw().fd()).readUntil(seen, atLeastLines(10 * (i + 1)), deadline);
        doomed[i]->raw().reset();
        resets.advance();
      });
    }
    for (std::size_t i = 0; i < kSenders; ++i) {
      threads.emplace_back([&, i] {
        sendLines(*readers[i], senderNames[i], ledger, kLinesEach / 2, kPadding);
        resets.waitAtLeast(kDoomed, deadline);
        sendLines(*readers[i], senderNames[i], ledger, kLinesEach / 2, kPadding);
      });
    }
    for (const std::string& sender : senderNames) {
      EXPECT_TRUE(server.waitForConsoleLine(lastLineOf(sender, kLinesEach, kPadding), deadline)) << sender;
    }
  }

  EXPECT_TRUE(consoleShowsEach(server, disconnectedLine, doomedNames)) << server.console().substr(0, 4000);
  for (std::size_t i = 0; i < kReaders; ++i) {
    EXPECT_EQ(ledger.audit(logs[i], senderNames, Coverage::Complete), "") << "reader " << readerNames[i];
    EXPECT_EQ(ledger.audit(logs[i], doomedNames, Coverage::Prefix), "") << "reader " << readerNames[i];
  }
  ChatPeer late(server.port(), "late");
  ASSERT_TRUE(server.waitForConsoleLine(connectedLine("late")));
  ASSERT_TRUE(late.say(ledger.next("late")));
  const std::vector<std::string> lateOnly{"late"};
  for (std::size_t i = 0; i < kReaders; ++i) {
    EXPECT_TRUE(relayReaders[i].readUntil(logs[i], linesFromEach(lateOnly, 1))) << "the server still relays";
    EXPECT_EQ(ledger.audit(logs[i], lateOnly, Coverage::Complete), "") << "reader " << readerNames[i];
  }
}

}  // namespace
}  // namespace quill::test
