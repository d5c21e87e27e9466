#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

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

}  // namespace
}  // namespace quill::test
