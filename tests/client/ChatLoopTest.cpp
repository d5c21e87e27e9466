#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <ostream>
#include <string>

#include "client/ChatLoop.h"
#include "platform/StreamErrors.h"
#include "support/ConnectedPair.h"
#include "support/FakeConsole.h"

namespace quill {
namespace {

// The transcript of a FakeConsole: printed lines end in "\n", prompts in
// nothing. Each test waits until the client side holds what the server sent,
// so the cycles see a fixed state.

TEST(ChatLoop, ShowsOneWaitingLinePerCycleOldestFirstEachBeforeItsPrompt) {
  test::ConnectedPair pair;
  const std::string sent = "one\r\ncaf\xE9\r\nthree\r\n";
  pair.server->send(sent);
  ASSERT_TRUE(pair.waitForBytes(static_cast<int>(sent.size())));
  test::FakeConsole console({u"", u"", u""});
  EXPECT_THROW(ChatLoop(console, *pair.stream, u"ann").run(), TStreamReadException);
  EXPECT_EQ(console.transcript, u"one\nann: >caf\u00E9\nann: >three\nann: >ann: >");
}

enum class Leaving { Close, Reset };

void PrintTo(Leaving leaving, std::ostream* os) { *os << (leaving == Leaving::Close ? "close" : "reset"); }

struct LeavingCase {
  const char* what;
  std::string sentBefore;
  Leaving leaving;
  std::deque<Text> answers;
  Text transcript;
  friend void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.what; }
};

class ChatLoopServerLeaves : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(ChatLoopServerLeaves, EndsRightAfterTheLastLineThatArrived) {
  const LeavingCase& c = GetParam();
  test::ConnectedPair pair;
  pair.server->send(c.sentBefore);
  ASSERT_TRUE(pair.waitForBytes(static_cast<int>(c.sentBefore.size())));
  c.leaving == Leaving::Close ? pair.server->close() : pair.server->reset();
  ASSERT_TRUE(pair.waitForServerGone());
  test::FakeConsole console(c.answers);
  ChatLoop(console, *pair.stream, u"ann").run();
  EXPECT_EQ(console.transcript, c.transcript) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChatLoopServerLeaves,
    ::testing::Values(LeavingCase{"close with nothing waiting", "", Leaving::Close, {}, u""},
                      LeavingCase{"reset with nothing waiting", "", Leaving::Reset, {}, u""},
                      LeavingCase{
                          "close after two lines", "one\r\ntwo\r\n", Leaving::Close, {u""}, u"one\nann: >two\n"},
                      LeavingCase{"close in the middle of a line",
                                  "one\r\nhalf a li",
                                  Leaving::Close,
                                  {u"typed"},
                                  u"one\nann: >half a li\n"}));

class ChatLoopUserTypesOn : public ::testing::TestWithParam<Leaving> {};

// Every typed line but perhaps the first meets a connection that is gone: a
// closed server answers the first with a reset. The sends fail, and still
// each line that arrived before is shown, one per cycle.
TEST_P(ChatLoopUserTypesOn, AfterTheServerLeftEveryLineThatArrivedIsShown) {
  test::ConnectedPair pair;
  const std::string four = "l1\r\nl2\r\nl3\r\nl4\r\n";
  pair.server->send(four);
  ASSERT_TRUE(pair.waitForBytes(static_cast<int>(four.size())));
  GetParam() == Leaving::Close ? pair.server->close() : pair.server->reset();
  ASSERT_TRUE(pair.waitForServerGone());
  test::FakeConsole console({u"x", u"y", u"z"});
  console.beforeAnswer = [&](std::size_t given) {
    if (given == 1) {
      EXPECT_TRUE(pair.waitForReset());
    }
  };
  ChatLoop(console, *pair.stream, u"ann").run();
  EXPECT_EQ(console.transcript, u"l1\nann: >l2\nann: >l3\nann: >l4\n");
}

INSTANTIATE_TEST_SUITE_P(Leavings, ChatLoopUserTypesOn, ::testing::Values(Leaving::Close, Leaving::Reset));

// The system's count of waiting bytes stops at an urgent mark; counted so,
// nothing after the mark would ever be read, not even after the close.
TEST(ChatLoop, AnUrgentByteIsAByteOfItsLineAndHoldsUpNothingAfterIt) {
  test::ConnectedPair pair;
  pair.server->send("one\r\n");
  ASSERT_EQ(::send(pair.server->fd(), "U", 1, MSG_OOB), 1);
  pair.server->send("two\r\nthree\r\n");
  ASSERT_TRUE(pair.waitForBytes(17));
  pair.server->close();
  ASSERT_TRUE(pair.waitForServerGone());
  test::FakeConsole console({u"", u""});
  ChatLoop(console, *pair.stream, u"ann").run();
  EXPECT_EQ(console.transcript, u"one\nann: >Utwo\nann: >three\n");
}

// Breaks the connection while the user types, so the typed line meets a
// connection that can no longer take it; a second prompt ends the test.
class BreakingConsole final : public Console {
 public:
  explicit BreakingConsole(std::function<void()> breakConnection) : breakConnection_(std::move(breakConnection)) {}

  void print(TextView line) override { transcript += Text(line) + u"\n"; }

  Text prompt(TextView text) override {
    transcript += text;
    if (++prompts_ > 1) {
      throw TStreamReadException();
    }
    breakConnection_();
    return u"hello";
  }

  Text transcript;

 private:
  std::function<void()> breakConnection_;
  int prompts_ = 0;
};

enum class Break { ServerResets, OwnSendingSideShut };

void PrintTo(Break way, std::ostream* os) { *os << (way == Break::ServerResets ? "server resets" : "own side shut"); }

class ChatLoopWriteFails : public ::testing::TestWithParam<Break> {};

// The shut sending side fails the write while the server is still there, so
// only the write's own result can end the loop. Neither case may kill the
// process with SIGPIPE: the test runner does not ignore it.
TEST_P(ChatLoopWriteFails, EndsTheLoopWithoutAnotherPrompt) {
  test::ConnectedPair pair;
  BreakingConsole console([&] {
    if (GetParam() == Break::ServerResets) {
      pair.server->reset();
      EXPECT_TRUE(pair.waitForServerGone());
    } else {
      ::shutdown(pair.socket->fd(), SHUT_WR);
    }
  });
  ChatLoop(console, *pair.stream, u"ann").run();
  EXPECT_EQ(console.transcript, u"ann: >");
}

INSTANTIATE_TEST_SUITE_P(Breaks, ChatLoopWriteFails, ::testing::Values(Break::ServerResets, Break::OwnSendingSideShut));

}  // namespace
}  // namespace quill
