/*
 * Checks when PeerClosed reports the end of a connection: not while unread bytes wait, but once
 * they are read, or after a reset.
 */
#include <gtest/gtest.h>

#include "ConnectedPair.h"
#include "platform/TSocket.h"

namespace quill {
namespace {

TEST(PeerClosed, NotWhileThePeerIsThereOrHasLeftBytesToRead) {
  test::ConnectedPair pair;
  EXPECT_FALSE(pair.socket->PeerClosed());
  pair.server->send("x\r\n");
  pair.server->close();
  ASSERT_TRUE(pair.waitForServerGone());
  EXPECT_FALSE(pair.socket->PeerClosed()) << "bytes still wait";
  pair.stream->ReadLine();
  EXPECT_TRUE(pair.socket->PeerClosed());
}

TEST(PeerClosed, AResetCounts) {
  test::ConnectedPair pair;
  pair.server->reset();
  ASSERT_TRUE(pair.waitForServerGone());
  EXPECT_TRUE(pair.socket->PeerClosed());
  // The kernel clears a pending socket error once it has been reported, so the answer must not
  // hang on that error alone.
  EXPECT_TRUE(pair.socket->PeerClosed()) << "and stays so";
}

}  // namespace
}  // namespace quill
