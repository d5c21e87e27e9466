#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "stress/StressKit.h"
#include "support/ProcStats.h"

namespace quill::test {
namespace {

using std::chrono::seconds;

constexpr std::size_t kObservers = 3;
constexpr std::size_t kWorkers = 50;
constexpr std::size_t kWarmUpVisitsEach = 10;
constexpr std::size_t kSoakVisitsEach = 100;  // 5,000 visits
constexpr std::size_t kObserverLines = 100;
// Observers speak once per this many visits, so that their lines are spread
// over the whole soak.
constexpr std::size_t kVisitsPerObserverLine = kWorkers * kSoakVisitsEach / kObserverLines;
constexpr seconds kSoakWait{60};

// Long-lived users that watch the whole soak and speak during it.
class ConnectionSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started()) << server.console();
    observers = connectAll(server.port(), observerNames);
    ASSERT_TRUE(consoleShowsEach(server, connectedLine, observerNames));
    observerReaders = readersOf(observers);
  }

  // Each of `kWorkers` threads makes `visitsEach` visits one after the other:
  // connect, name, one line, wait for that line to come back, leave (every
  // fourth with a reset). Visitor names are "vN" from `firstVisitor` on.
  void visit(std::size_t firstVisitor, std::size_t visitsEach, Progress& visits) {
    std::vector<std::string> faults(kWorkers);
    const std::size_t visitorsAfter = visitorCount + kWorkers * visitsEach;
    {
      ThreadGroup workers;
      // The console shows every visit: it is read meanwhile, or the server
      // would wait on it once its pipe is full.
      workers.emplace_back(
          [&] { server.process().waitForCount(kDisconnectedEvent, visitorsAfter, Deadline(kSoakWait)); });
      for (std::size_t w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
          for (std::size_t v = 0; v < visitsEach && faults[w].empty(); ++v) {
            faults[w] = oneVisit(numberedName("v", firstVisitor + w * visitsEach + v), v % 4 == 3);
            visits.advance();
          }
        });
      }
    }
    for (std::size_t w = 0; w < kWorkers; ++w) {
      EXPECT_EQ(faults[w], "") << "worker " << w;
    }
    visitorCount = visitorsAfter;
  }

  // What went wrong on one visit; empty when nothing did.
  std::string oneVisit(const std::string& name, bool leaveWithReset) {
    ChatPeer visitor(server.port(), name);
    if (!visitor.connected() || !visitor.say(ledger.next(name))) {
      return name + ": could not connect and speak";
    }
    ReceivedLog log;
    const std::vector<std::string> self{name};
    if (!RelayReader(visitor.raw().fd()).readUntil(log, linesFromEach(self, 1), Deadline(kSoakWait))) {
      return name + ": its own line did not come back";
    }
    // It joined late and leaves early: of the observers' lines it holds a
    // stretch in order.
    std::string faults = ledger.audit(log, self, Coverage::Complete) + ledger.audit(log, observerNames, Coverage::Run);
    if (leaveWithReset) {
      visitor.raw().reset();
    }
    return faults.empty() ? "" : name + ": " + faults;
  }

  // Waits until every visitor so far is reported gone and the server has
  // closed its connection: the report comes just before the close, in the
  // same cycle, so one line relayed after it proves the close done.
  void settle() {
    ASSERT_TRUE(server.process().waitForCount(kDisconnectedEvent, visitorCount, Deadline(kSoakWait)));
    ASSERT_TRUE(observers.front()->say(ledger.next(observerNames.front())));
    for (std::size_t i = 0; i < kObservers; ++i) {
      ASSERT_TRUE(observerReaders[i].readUntil(observerLogs[i], latestLineFromEach(ledger, observerNames)));
    }
  }

  ServerProcess server{withoutAllocatorQuarantine()};
  const std::vector<std::string> observerNames = numberedNames("o", kObservers);
  std::vector<std::unique_ptr<ChatPeer>> observers;
  std::vector<RelayReader> observerReaders;
  std::vector<ReceivedLog> observerLogs = std::vector<ReceivedLog>(kObservers);
  DeliveryLedger ledger;
  std::size_t visitorCount = 0;
};

TEST_F(ConnectionSoak, FiveThousandVisitsLeaveNoDescriptorNorMemoryBehindAndLoseNoLine) {
  const pid_t pid = server.process().pid();
  Progress warmUp;
  visit(0, kWarmUpVisitsEach, warmUp);
  ASSERT_NO_FATAL_FAILURE(settle());
  const std::size_t descriptorsBefore = openDescriptors(pid);
  const std::size_t residentBeforeKib = statusKib(pid, "VmRSS");

  Progress visits;
  const std::size_t soakVisits = kWorkers * kSoakVisitsEach;
  // Observers are there throughout: they get every line anyone sends.
  const std::size_t linesAfterSoak =
      visitorCount + sentByAll(ledger, observerNames) + soakVisits + kObservers * kObserverLines;
  {
    const Deadline deadline(kSoakWait);
    ThreadGroup threads;
    for (std::size_t i = 0; i < kObservers; ++i) {
      threads.emplace_back([&, i] {
        for (std::size_t line = 0; line < kObserverLines; ++line) {
          if (!visits.waitAtLeast(line * kVisitsPerObserverLine, deadline)) break;
          observers[i]->say(ledger.next(observerNames[i]));
        }
      });
      // Visitors and observers speak meanwhile: read as it comes.
      threads.emplace_back(
          [&, i] { observerReaders[i].readUntil(observerLogs[i], atLeastLines(linesAfterSoak), deadline); });
    }
    visit(visitorCount, kSoakVisitsEach, visits);
  }
  ASSERT_NO_FATAL_FAILURE(settle());

  EXPECT_EQ(openDescriptors(pid), descriptorsBefore) << "descriptors leaked over " << visitorCount << " visits";
  // A visit that kept as little as a kilobyte would add 5 MB over the soak.
  const std::size_t residentAfterKib = statusKib(pid, "VmRSS");
  EXPECT_LT(residentAfterKib, residentBeforeKib + 4096) << residentBeforeKib << " KiB before, " << residentAfterKib;
  RecordProperty("ResidentGrowthKib", static_cast<int>(residentAfterKib) - static_cast<int>(residentBeforeKib));
  const auto everyone = concat(numberedNames("v", visitorCount), observerNames);
  for (std::size_t i = 0; i < kObservers; ++i) {
    EXPECT_EQ(ledger.audit(observerLogs[i], everyone, Coverage::Complete), "") << observerNames[i];
  }
}

}  // namespace
}  // namespace quill::test
