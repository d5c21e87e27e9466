#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/Cycles.h"
#include "support/DeliveryLedger.h"

namespace quill::test {
namespace {

class RoomLeaving : public Cycles {
 protected:
  // Runs cycles until the console shows `line`, taking in what `reader` got.
  bool cycleUntilPrinted(const std::string& line, LoopbackPeer& reader) {
    return cycleUntil([&] {
      reader.received();
      return printedLatin1(line);
    });
  }
};

// Every line of the leaver is in the server's kernel before the first
// relay; the relay to the leaver itself fails once its side is gone, and
// still every line is read, one per cycle, then the leave is reported.
TEST_F(RoomLeaving, ALeaverWhoseSendFailedStillHasEveryLineThatReachedTheServerRelayed) {
  for (const bool withReset : {false, true}) {
    SCOPED_TRACE(withReset ? "reset" : "close");
    const std::string name = withReset ? "rs" : "cl";
    auto observer = joinNamed("obs" + name);
    auto leaver = joinNamed(name);
    // 110 KB: more than one read takes, so most of it is still in the
    // kernel when the relay to the leaver fails.
    constexpr int kLines = 1000;
    constexpr std::size_t kPadding = 100;
    std::string burst;
    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
      burst += numberedText(static_cast<std::uint64_t>(i), kPadding) + "\r\n";
      expected.push_back(name + ": " + numberedText(static_cast<std::uint64_t>(i), kPadding));
    }
    ASSERT_TRUE(leaver.send(burst));
    ASSERT_TRUE(arrived(registry.size() - 1, static_cast<int>(burst.size())));
    withReset ? leaver.reset() : leaver.close();
    ASSERT_TRUE(cycleUntilPrinted(disconnectedLine(name), observer));
    ASSERT_TRUE(cycleUntil([&] { return linesOf(observer.received()).size() >= expected.size(); }));
    std::vector<std::string> fromLeaver;
    for (const std::string& line : linesOf(observer.received())) {
      if (line.rfind(name + ": ", 0) == 0) fromLeaver.push_back(line);
    }
    EXPECT_EQ(fromLeaver, expected);
  }
}

struct CrCase {
  const char* label;
  std::string bytes;  // sent after the name, then the connection closes
  std::vector<std::string> relayed;
  bool tooLong;
};

// A CR is never part of a line: it takes no room and counts for nothing,
// and a tail of CRs alone is no line.
TEST_F(RoomLeaving, CarriageReturnsCountForNothing) {
  const std::string full(65535, 'x');
  const std::vector<CrCase> cases{
      {"CR inside a line", "a\rb\r\n", {"E0: ab"}, false},
      {"a lone CR after the last line", "abc\n\r", {"E1: abc"}, false},
      {"a tail of CRs alone", "abc\r\n\r\r\r", {"E2: abc"}, false},
      {"nothing but CRs", "\r\r\r\r", {}, false},
      {"the longest line with CR LF", full + "\r\n", {"E4: " + full}, false},
      {"the longest line with LF", full + "\n", {"E5: " + full}, false},
      {"the longest line with many CRs",
       full.substr(0, 30000) + std::string(40000, '\r') + full.substr(30000) + "\r\n",
       {"E6: " + full},
       false},
      {"one character more", full + "x\r\n", {}, true},
  };
  auto observer = joinNamed("obs");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CrCase& c = cases[i];
    SCOPED_TRACE(c.label);
    // Built by append: GCC 12 warns falsely (-Wrestrict) on "E" + string at -O3.
    const std::string name = std::string("E").append(std::to_string(i));
    const std::size_t before = linesOf(observer.received()).size();
    {
      auto user = joinNamed(name);
      ASSERT_TRUE(user.send(c.bytes));
    }
    const std::string end = c.tooLong ? droppedLine(kLineTooLong, name) : disconnectedLine(name);
    ASSERT_TRUE(cycleUntilPrinted(end, observer));
    ASSERT_TRUE(cycleUntil([&] { return linesOf(observer.received()).size() >= before + c.relayed.size(); }));
    const auto lines = linesOf(observer.received());
    const std::vector<std::string> got(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    ASSERT_EQ(got.size(), c.relayed.size());
    EXPECT_TRUE(got == c.relayed);
  }
}

TEST_F(RoomLeaving, AnIdleRoomWaitsWithoutATimeOut) {
  auto ann = joinNamed("ann");
  auto bob = joinNamed("bob");
  ann.send("hi\r\n");
  ASSERT_TRUE(cycleUntil([&] { return linesOf(bob.received()).size() == 1; }));
  loop->runCycle(kLongestTestWaitMs);
  EXPECT_EQ(loop->nextWaitMs(), -1);
}

}  // namespace
}  // namespace quill::test
