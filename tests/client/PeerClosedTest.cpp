#include <gtest/gtest.h>

#include "ConnectedPair.h"
#include "platform/PeerClosed.h"

namespace quill {
namespace {

TEST(PeerClosed, NotWhileThePeerIsThereOrHasLeftBytesToRead) {
  test::ConnectedPair pair;
  EXPECT_FALSE(peerClosed(*pair.socket));
  pair.server->send("x\r\n");
  pair.server->close();
  ASSERT_TRUE(pair.waitForServerGone());
  EXPECT_FALSE(peerClosed(*pair.socket)) << "bytes still wait";
  pair.stream->ReadLine();
  EXPECT_TRUE(peerClosed(*pair.socket));
}

TEST(PeerClosed, AResetCounts) {
  test::ConnectedPair pair;
  pair.server->reset();
  ASSERT_TRUE(pair.waitForServerGone());
  EXPECT_TRUE(peerClosed(*pair.socket));
  EXPECT_TRUE(peerClosed(*pair.socket)) << "and stays so";
}

}  // namespace
}  // namespace quill
