#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "support/RunningServer.h"

namespace quill::test {
namespace {

class UrgentByte : public RunningServer {};

// An urgent (out-of-band) byte is read in line: it stays in its line, and the
// lines behind its mark come as any others, to every user.
TEST_F(UrgentByte, IsAnOrdinaryByteOfItsLineAndHoldsUpNothingAfterIt) {
  auto ann = join("ann");
  auto bob = join("bob");
  ASSERT_TRUE(ann->raw().send("ab"));
  ASSERT_EQ(::send(ann->raw().fd(), "U", 1, MSG_OOB), 1);
  ASSERT_TRUE(ann->raw().send("cd\r\nnext\r\n"));
  for (ChatPeer* reader : {ann.get(), bob.get()}) {
    EXPECT_EQ(reader->nextLine(), "ann: abUcd");
    EXPECT_EQ(reader->nextLine(), "ann: next");
  }
  EXPECT_TRUE(server.waitForConsoleLine("ann: abUcd")) << server.console();

  bob->say("still there");
  EXPECT_EQ(ann->nextLine(), "bob: still there");
}

TEST_F(UrgentByte, InTheNameLineIsPartOfTheName) {
  auto bob = join("bob");
  LoopbackPeer eve(server.port());
  ASSERT_TRUE(eve.connected());
  ASSERT_EQ(::send(eve.fd(), "U", 1, MSG_OOB), 1);
  ASSERT_TRUE(eve.send("eve\r\nhi\r\n"));
  EXPECT_TRUE(server.waitForConsoleLine(connectedLine("Ueve"))) << server.console();
  EXPECT_EQ(bob->nextLine(), "Ueve: hi");
}

// Stopped, the server finds every user's bytes in one cycle. Each line holds
// two urgent bytes: the system keeps only the later mark, and neither byte
// may go missing.
TEST_F(UrgentByte, ACrowdSendingThemAllAtOnceLosesNoLineAndNoByte) {
  constexpr int kUsers = 8;
  std::vector<std::unique_ptr<ChatPeer>> users;
  std::vector<std::string> expected;
  std::vector<std::string> tails;
  for (int i = 0; i < kUsers; ++i) {
    const std::string digit(1, static_cast<char>('0' + i));
    tails.push_back(std::string("c").append(digit).append("\r\n"));
    users.push_back(join(std::string("u").append(digit)));
    expected.push_back(std::string("u").append(digit).append(": a!b?c").append(digit));
  }
  server.process().signal(SIGSTOP);
  for (int i = 0; i < kUsers; ++i) {
    LoopbackPeer& raw = users[static_cast<std::size_t>(i)]->raw();
    ASSERT_TRUE(raw.send("a"));
    ASSERT_EQ(::send(raw.fd(), "!", 1, MSG_OOB), 1);
    ASSERT_TRUE(raw.send("b"));
    ASSERT_EQ(::send(raw.fd(), "?", 1, MSG_OOB), 1);
    ASSERT_TRUE(raw.send(tails[static_cast<std::size_t>(i)]));
  }
  server.process().signal(SIGCONT);
  for (const auto& reader : users) {
    std::vector<std::string> got;
    for (int i = 0; i < kUsers; ++i) {
      got.push_back(reader->nextLine().value_or("(nothing)"));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace quill::test
