#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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

// A room of readers ("r0", "r1", ...), the first few of them the senders,
// and users with small windows beside them, all announced before the storm.
class BroadcastStorm : public ::testing::Test {
 protected:
  struct Room {
    std::size_t readers;
    std::size_t senders;
    const char* smallWindowPrefix;
    std::size_t smallWindowUsers;
  };

  void startRoom(const Room& room, const ChildProcess::Options& options = {}) {
    server.emplace(options);
    ASSERT_TRUE(server->started()) << server->console();
    readerNames = numberedNames("r", room.readers);
    senderNames.assign(readerNames.begin(), readerNames.begin() + static_cast<std::ptrdiff_t>(room.senders));
    smallWindowNames = numberedNames(room.smallWindowPrefix, room.smallWindowUsers);
    readers = connectAll(server->port(), readerNames);
    smallWindowUsers = connectAll(server->port(), smallWindowNames, kSmallWindow);
    ASSERT_TRUE(consoleShowsEach(*server, connectedLine, concat(readerNames, smallWindowNames)));
    relayReaders = readersOf(readers);
    logs.resize(room.readers);
  }

  // Sends `count` numbered lines of sender `index`; stops at the first failed send.
  void sendLines(std::size_t index, std::size_t count, std::size_t padding) {
    for (std::size_t i = 0; i < count && readers[index]->say(ledger.next(senderNames[index], padding)); ++i) {
    }
  }

  // The console gets every relay line too: it must be read while the storm
  // goes on, or the server would wait on it.
  void expectConsoleShowsLastLines(std::size_t count, std::size_t padding, const Deadline& deadline) {
    for (const std::string& sender : senderNames) {
      const std::string last = sender + ": " + numberedText(count - 1, padding);
      EXPECT_TRUE(server->waitForConsoleLine(last, deadline)) << sender;
    }
  }

  void expectEveryReaderHasAllFrom(const std::vector<std::string>& senders, Coverage coverage) {
    for (std::size_t i = 0; i < readers.size(); ++i) {
      EXPECT_EQ(ledger.audit(logs[i], senders, coverage), "") << "reader " << readerNames[i];
    }
  }

  std::optional<ServerProcess> server;
  std::vector<std::string> readerNames;
  std::vector<std::string> senderNames;
  std::vector<std::string> smallWindowNames;
  std::vector<std::unique_ptr<ChatPeer>> readers;
  std::vector<std::unique_ptr<ChatPeer>> smallWindowUsers;
  std::vector<RelayReader> relayReaders;
  std::vector<ReceivedLog> logs;
  DeliveryLedger ledger;
};

// 45 readers and 5 users that never read. Four of the readers send 2,000
// lines of 1 KB each, all at once: about 8 MB reaches every user. The kernel
// may hold up to 4 MiB (tcp_wmem's default maximum) of a non-reader's backlog
// before it falls behind in the server's log, so 8 MB leaves it past the
// 1 MiB cap whatever the kernel does; it is dropped once its socket has
// taken nothing for 2 s.
TEST_F(BroadcastStorm, ReadersGetEveryLineWhileNonReadersAreDroppedWithBoundedMemory) {
  constexpr Room kRoom{.readers = 45, .senders = 4, .smallWindowPrefix = "sink", .smallWindowUsers = 5};
  constexpr std::size_t kLinesEach = 2000;
  constexpr std::size_t kPadding = 1000;
  ASSERT_NO_FATAL_FAILURE(startRoom(kRoom, withoutAllocatorQuarantine()));
  const pid_t pid = server->process().pid();
  const std::size_t peakBeforeKib = statusKib(pid, "VmHWM");

  {
    const Deadline deadline(kStormWait);
    ThreadGroup threads;
    for (std::size_t i = 0; i < kRoom.readers; ++i) {
      threads.emplace_back(
          [&, i] { relayReaders[i].readUntil(logs[i], atLeastLines(kRoom.senders * kLinesEach), deadline); });
    }
    for (std::size_t i = 0; i < kRoom.senders; ++i) {
      threads.emplace_back([&, i] { sendLines(i, kLinesEach, kPadding); });
    }
    expectConsoleShowsLastLines(kLinesEach, kPadding, deadline);
  }

  expectEveryReaderHasAllFrom(senderNames, Coverage::Complete);
  const Deadline sinksDeadline;
  for (std::size_t i = 0; i < kRoom.smallWindowUsers; ++i) {
    const std::string& sink = smallWindowNames[i];
    if (!server->waitForConsoleLine(droppedLine(kOutputQueueFull, sink), sinksDeadline)) {
      ADD_FAILURE() << sink << " was not dropped";
      continue;
    }
    // What reached a dropped user before its connection closed is still each
    // sender's lines from the first, in order, whole.
    ReceivedLog sinkLog;
    EXPECT_TRUE(RelayReader(smallWindowUsers[i]->raw().fd()).readToEnd(sinkLog, sinksDeadline)) << sink;
    EXPECT_EQ(ledger.audit(sinkLog, senderNames, Coverage::Prefix), "") << sink;
  }
  EXPECT_EQ(countOf(server->console(), kDroppedEvent), kRoom.smallWindowUsers) << "only the non-readers are dropped";

  // A copy of the broadcast per user would hold each sink's whole 8 MB, over
  // 40 MB in all (45 MiB measured once). The room log holds each line once,
  // at most the broadcast itself while the sinks hold its front (5.5 MiB
  // measured).
  const std::size_t growthKib = statusKib(pid, "VmHWM") - peakBeforeKib;
  EXPECT_LT(growthKib, 28u * 1024) << "peak memory grew by " << growthKib << " KiB";
  RecordProperty("PeakGrowthKib", static_cast<int>(growthKib));
}

// 10 readers, 2 of them sending 1,000 lines each, and 20 users that read a
// while and then reset their connections while the broadcast goes on. Their
// small windows keep lines waiting for them in the server when they go.
TEST_F(BroadcastStorm, UsersResettingMidBroadcastLeaveTheOthersUnaffected) {
  constexpr Room kRoom{.readers = 10, .senders = 2, .smallWindowPrefix = "d", .smallWindowUsers = 20};
  constexpr std::size_t kLinesEach = 1000;
  constexpr std::size_t kDoomedLines = 5;
  constexpr std::size_t kPadding = 200;
  // The sanitizers keep their quarantine here: a reset mid-relay is where a
  // use after free would show.
  ASSERT_NO_FATAL_FAILURE(startRoom(kRoom));
  const std::vector<std::string>& doomedNames = smallWindowNames;

  for (std::size_t i = 0; i < kRoom.smallWindowUsers; ++i) {
    for (std::size_t line = 0; line < kDoomedLines; ++line) {
      ASSERT_TRUE(smallWindowUsers[i]->say(ledger.next(doomedNames[i])));
    }
  }
  Progress resets;
  {
    const Deadline deadline(kStormWait);
    ThreadGroup threads;
    for (std::size_t i = 0; i < kRoom.readers; ++i) {
      threads.emplace_back(
          [&, i] { relayReaders[i].readUntil(logs[i], linesFromEach(senderNames, kLinesEach), deadline); });
    }
    // Each resets after a different number of lines, all within the first
    // half of the broadcast; the second half waits for the last reset.
    for (std::size_t i = 0; i < kRoom.smallWindowUsers; ++i) {
      threads.emplace_back([&, i] {
        ReceivedLog seen;
        RelayReader(smallWindowUsers[i]->raw().fd()).readUntil(seen, atLeastLines(10 * (i + 1)), deadline);
        smallWindowUsers[i]->raw().reset();
        resets.advance();
      });
    }
    for (std::size_t i = 0; i < kRoom.senders; ++i) {
      threads.emplace_back([&, i] {
        sendLines(i, kLinesEach / 2, kPadding);
        resets.waitAtLeast(kRoom.smallWindowUsers, deadline);
        sendLines(i, kLinesEach / 2, kPadding);
      });
    }
    expectConsoleShowsLastLines(kLinesEach, kPadding, deadline);
  }

  EXPECT_TRUE(consoleShowsEach(*server, disconnectedLine, doomedNames)) << server->console().substr(0, 4000);
  expectEveryReaderHasAllFrom(senderNames, Coverage::Complete);
  expectEveryReaderHasAllFrom(doomedNames, Coverage::Prefix);
  ChatPeer late(server->port(), "late");
  ASSERT_TRUE(server->waitForConsoleLine(connectedLine("late")));
  ASSERT_TRUE(late.say(ledger.next("late")));
  const std::vector<std::string> lateOnly{"late"};
  for (std::size_t i = 0; i < kRoom.readers; ++i) {
    EXPECT_TRUE(relayReaders[i].readUntil(logs[i], linesFromEach(lateOnly, 1))) << "the server still relays";
  }
  expectEveryReaderHasAllFrom(lateOnly, Coverage::Complete);
}

}  // namespace
}  // namespace quill::test
