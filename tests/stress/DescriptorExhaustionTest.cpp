#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "stress/StressKit.h"
#include "support/ProcStats.h"

namespace quill::test {
namespace {

constexpr std::size_t kDescriptorLimit = 64;
constexpr std::size_t kRegulars = 5;
constexpr std::size_t kRegularLines = 100;
constexpr std::size_t kCrowd = 200;
constexpr std::size_t kCrowdThreads = 4;
constexpr std::size_t kLeaving = 20;

ChildProcess::Options withDescriptorLimit() {
  ChildProcess::Options options;
  options.shellPrefix = "ulimit -n " + std::to_string(kDescriptorLimit) + " &&";
  return options;
}

bool closedByServer(ChatPeer& user) {
  user.raw().received();
  return user.raw().waitClosed(Deadline(std::chrono::milliseconds(0)));
}

enum class Fate { Pending, Accepted, Refused };

// Every attempt ends as an announced user or a connection the server closed;
// watches the console and the connections until each has.
std::vector<Fate> fatesOf(ServerProcess& server, std::vector<std::unique_ptr<ChatPeer>>& crowd,
                          const std::vector<std::string>& names) {
  std::vector<Fate> fates(crowd.size(), Fate::Pending);
  std::size_t pending = crowd.size();
  for (const Deadline deadline; pending > 0 && !deadline.passed();) {
    server.process().waitForOutput("\n", server.console().size(), Deadline(std::chrono::milliseconds(20)));
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      if (fates[i] != Fate::Pending) continue;
      if (server.console().find(connectedLine(names[i]) + "\r\n") != std::string::npos) {
        fates[i] = Fate::Accepted;
      } else if (closedByServer(*crowd[i])) {
        fates[i] = Fate::Refused;
      } else {
        continue;
      }
      --pending;
    }
  }
  return fates;
}

// Each of `speakers` says one line, and every listener gets all of them;
// `coverage` tells what the listeners must hold of the speakers' earlier lines.
void everyoneHears(DeliveryLedger& ledger, std::vector<std::unique_ptr<ChatPeer>>& speakers,
                   const std::vector<std::string>& speakerNames, std::vector<RelayReader>& listeners,
                   std::vector<ReceivedLog>& logs, Coverage coverage) {
  for (std::size_t i = 0; i < speakers.size(); ++i) {
    ASSERT_TRUE(speakers[i]->say(ledger.next(speakerNames[i])));
  }
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    EXPECT_TRUE(listeners[i].readUntil(logs[i], latestLineFromEach(ledger, speakerNames))) << "listener " << i;
    EXPECT_EQ(ledger.audit(logs[i], speakerNames, coverage), "") << "listener " << i;
  }
}

// 200 connections against 64 descriptors while five users chat: the server
// refuses what it cannot hold without spinning, the users it holds all hear
// each other, and room made by users leaving is taken by new ones.
TEST(DescriptorExhaustion, TheServerRefusesWhatItCannotHoldKeepsChattingAndTakesNewUsersOnceRoomIsMade) {
  ServerProcess server(withDescriptorLimit());
  ASSERT_TRUE(server.started()) << server.console();
  const auto regularNames = numberedNames("g", kRegulars);
  auto regulars = connectAll(server.port(), regularNames);
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, regularNames));
  const pid_t pid = server.process().pid();
  const std::optional<double> cpuBefore = cpuSecondsIfRunning(pid);
  ASSERT_TRUE(cpuBefore) << "the server has gone: " << server.console();
  const auto wallBefore = std::chrono::steady_clock::now();

  // The regulars chat in turns (each waits for its own line to come back)
  // while the crowd arrives.
  DeliveryLedger ledger;
  std::vector<ReceivedLog> regularLogs(kRegulars);
  auto regularReaders = readersOf(regulars);
  const auto crowdNames = numberedNames("c", kCrowd);
  std::vector<std::unique_ptr<ChatPeer>> crowd;
  {
    ThreadGroup chat;
    for (std::size_t i = 0; i < kRegulars; ++i) {
      chat.emplace_back([&, i] {
        const std::vector<std::string> self{regularNames[i]};
        for (std::size_t line = 1; line <= kRegularLines && regulars[i]->say(ledger.next(regularNames[i])); ++line) {
          regularReaders[i].readUntil(regularLogs[i], linesFromEach(self, line));
        }
        regularReaders[i].readUntil(regularLogs[i], linesFromEach(regularNames, kRegularLines));
      });
    }
    crowd = connectAtOnce(server.port(), crowdNames, kCrowdThreads);
  }
  for (std::size_t i = 0; i < kRegulars; ++i) {
    EXPECT_EQ(ledger.audit(regularLogs[i], regularNames, Coverage::Complete), "") << regularNames[i];
  }

  const std::vector<Fate> fates = fatesOf(server, crowd, crowdNames);
  // The work here is a few hundred connections and chat lines: well under a
  // second of CPU even in the sanitizer build. A server that cannot get rid
  // of the connections it has no room for spins on them until the deadline.
  const std::optional<double> cpuAfter = cpuSecondsIfRunning(pid);
  ASSERT_TRUE(cpuAfter) << "the server has gone while the crowd came: " << server.console().substr(0, 4000);
  const double cpuUsed = *cpuAfter - *cpuBefore;
  const double wallUsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  EXPECT_LT(cpuUsed, 1.0) << "CPU " << cpuUsed << " s in " << wallUsed << " s";
  RecordProperty("CpuMs", static_cast<int>(cpuUsed * 1000));
  RecordProperty("WallMs", static_cast<int>(wallUsed * 1000));

  std::vector<std::string> acceptedNames;
  std::vector<std::unique_ptr<ChatPeer>> accepted;
  std::size_t refused = 0;
  for (std::size_t i = 0; i < kCrowd; ++i) {
    if (fates[i] == Fate::Accepted) {
      acceptedNames.push_back(crowdNames[i]);
      accepted.push_back(std::move(crowd[i]));
    }
    refused += fates[i] == Fate::Refused ? 1 : 0;
  }
  ASSERT_EQ(acceptedNames.size() + refused, kCrowd) << "every attempt is either announced or closed";
  EXPECT_LE(acceptedNames.size(), kDescriptorLimit - kRegulars) << "users beyond the descriptor limit";
  ASSERT_GE(acceptedNames.size(), kLeaving) << "too few accepted to make room with";
  RecordProperty("Accepted", static_cast<int>(acceptedNames.size()));

  // The accepted part of the crowd is as good as anyone: each says a line,
  // everybody hears all of them.
  auto crowdReaders = readersOf(accepted);
  std::vector<ReceivedLog> crowdLogs(accepted.size());
  everyoneHears(ledger, accepted, acceptedNames, regularReaders, regularLogs, Coverage::Complete);
  everyoneHears(ledger, regulars, regularNames, crowdReaders, crowdLogs, Coverage::Run);

  // Room made by some leaving is taken by as many new users at once.
  const std::vector<std::string> leavingNames(acceptedNames.begin(), acceptedNames.begin() + kLeaving);
  accepted.erase(accepted.begin(), accepted.begin() + kLeaving);
  EXPECT_TRUE(consoleShowsEach(server, disconnectedLine, leavingNames));
  const auto newcomerNames = numberedNames("n", kLeaving);
  auto newcomers = connectAtOnce(server.port(), newcomerNames, kCrowdThreads);
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, newcomerNames)) << server.console().substr(0, 4000);
  auto listeners = concat(readersOf(regulars), readersOf(newcomers));
  std::vector<ReceivedLog> logs(listeners.size());
  everyoneHears(ledger, newcomers, newcomerNames, listeners, logs, Coverage::Complete);
}

}  // namespace
}  // namespace quill::test
