#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "stress/StressKit.h"

namespace quill::test {
namespace {

struct DripCase {
  const char* what;
  std::string terminator;
  friend void PrintTo(const DripCase& c, std::ostream* os) { *os << c.what; }
};

class OneBytePerSend : public ::testing::TestWithParam<DripCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.started()) << server.console(); }

  // One send per byte; the peer has TCP_NODELAY, so the bytes leave one by one.
  static bool drip(LoopbackPeer& peer, const std::string& bytes) {
    for (const char byte : bytes) {
      if (!peer.send(std::string_view(&byte, 1))) return false;
    }
    return true;
  }

  ServerProcess server;
};

// Lines that arrive a byte at a time come out whole, and the whole lines
// that another user sends meanwhile are not mixed into them.
TEST_P(OneBytePerSend, LinesArriveWholeAndApartFromOthers) {
  constexpr std::size_t kLines = 20;
  constexpr std::size_t kPadding = 40;
  constexpr std::size_t kBytesPerInterjection = 10;
  const std::string& end = GetParam().terminator;
  ChatPeer ann(server.port(), "ann");
  LoopbackPeer dripper(server.port());
  ASSERT_TRUE(drip(dripper, "dripper" + end));
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, {"ann", "dripper"}));

  DeliveryLedger ledger;
  for (std::size_t line = 0; line < kLines; ++line) {
    const std::string bytes = ledger.next("dripper", kPadding) + end;
    for (std::size_t at = 0; at < bytes.size(); at += kBytesPerInterjection) {
      ASSERT_TRUE(drip(dripper, bytes.substr(at, kBytesPerInterjection)));
      ASSERT_TRUE(ann.say(ledger.next("ann")));
    }
  }
  const std::vector<std::string> senders{"ann", "dripper"};
  for (const int fd : {ann.raw().fd(), dripper.fd()}) {
    ReceivedLog log;
    EXPECT_TRUE(RelayReader(fd).readUntil(log, latestLineFromEach(ledger, senders)));
    EXPECT_EQ(ledger.audit(log, senders, Coverage::Complete), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Terminators, OneBytePerSend,
                         ::testing::Values(DripCase{"CR LF", "\r\n"}, DripCase{"LF", "\n"},
                                           DripCase{"NUL", std::string(1, '\0')}));

// 500 connections made at the same moment from ten threads: every one is
// announced, and every one hears every other.
TEST(SimultaneousConnects, FiveHundredAreAllAnnouncedAndEachHearsEveryone) {
  constexpr std::size_t kUsers = 500;
  constexpr std::size_t kThreads = 10;
  ServerProcess server;
  ASSERT_TRUE(server.started()) << server.console();
  const auto names = numberedNames("u", kUsers);
  auto users = connectAtOnce(server.port(), names, kThreads);
  for (std::size_t i = 0; i < kUsers; ++i) ASSERT_TRUE(users[i]->connected()) << names[i];
  ASSERT_TRUE(consoleShowsEach(server, connectedLine, names));

  DeliveryLedger ledger;
  for (std::size_t i = 0; i < kUsers; ++i) ASSERT_TRUE(users[i]->say(ledger.next(names[i])));
  std::vector<std::string> faults(kUsers);
  {
    ThreadGroup threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < kUsers; i += kThreads) {
          ReceivedLog log;
          RelayReader(users[i]->raw().fd()).readUntil(log, atLeastLines(kUsers));
          faults[i] = ledger.audit(log, names, Coverage::Complete);
        }
      });
    }
  }
  for (std::size_t i = 0; i < kUsers; ++i) EXPECT_EQ(faults[i], "") << names[i];
}

}  // namespace
}  // namespace quill::test
