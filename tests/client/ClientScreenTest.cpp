/*
 * Checks what the real client puts on the screen when received lines hold control characters or
 * urgent bytes, or when the server leaves while the user keeps typing. The test plays the server
 * through ClientSession, sends raw bytes and presses Enter or types until the awaited text is out.
 * Prompts ahead of the first received line depend on timing, so the tests that compare whole chats
 * strip them.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <ostream>
#include <string>

#include "ClientSession.h"
#include "support/ControlCases.h"

namespace quill::test {
namespace {

// What a peer sends may hold terminal controls: each shows as a visible
// stand-in, and the bytes on the wire stay as they are.
class ClientShowsControls : public ClientSession, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ClientShowsControls, AsStandInsWhileTheWireCarriesTheByte) {
  const ControlCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  client.write("a" + c.utf8 + "b\n");
  const std::string line = "a" + c.wire + "b\r\n";
  ASSERT_TRUE(server->waitFor("ann\r\n" + line)) << server->received();
  EXPECT_EQ(server->received(), "ann\r\n" + line);

  // The test plays the relay: it sends the line back with the name in front, as received chat
  // text.
  server->send("ann: " + line);
  ASSERT_TRUE(pressEnterUntil("ann: a" + c.shown + "b\r\nann: >", "ann: >")) << client.out();
  EXPECT_EQ(afterConnected(client.out()).find(c.utf8), std::string::npos) << "the control itself reached the screen";
}

INSTANTIATE_TEST_SUITE_P(Table, ClientShowsControls, ::testing::ValuesIn(controlCases()));

TEST_F(ClientSession, ARelayedNameHoldingAnEscapeShowsItsStandIn) {
  ASSERT_NO_FATAL_FAILURE(connectAs("a\x1B[2J", "a\x1B[2J: >"));
  ASSERT_TRUE(server->waitFor("a\x1B[2J\r\n"));
  server->send("a\x1B[2J: hi\r\n");
  ASSERT_TRUE(pressEnterUntil("a\xE2\x90\x9B[2J: hi\r\n", "a\x1B[2J: >")) << client.out();
}

TEST_F(ClientSession, UrgentBytesAreShownInTheirLinesAndTheLinesAfterThemCome) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  server->send("one\r\n");
  // MSG_OOB marks the byte as urgent. A socket that does not take such bytes inline leaves them
  // out of normal reads, and "Utwo" would show as "two".
  ASSERT_EQ(::send(server->fd(), "U", 1, MSG_OOB), 1);
  server->send("two\r\n");
  ASSERT_EQ(::send(server->fd(), "V", 1, MSG_OOB), 1);
  server->send("three\r\n");
  ASSERT_TRUE(pressEnterUntil("three\r\nann: >", "ann: >")) << client.out();
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "one\r\nann: >Utwo\r\nann: >Vthree\r\nann: >");
}

enum class Leaving { Close, Reset };

void PrintTo(Leaving leaving, std::ostream* os) { *os << (leaving == Leaving::Close ? "close" : "reset"); }

class ClientUserTypesOn : public ClientSession, public ::testing::WithParamInterface<Leaving> {};

// The typed lines meet a connection that is gone, and their sends fail; the
// lines that arrived before are shown all the same, then the lost line.
TEST_P(ClientUserTypesOn, FourLinesThenTheServerLeavesAllFourAreShown) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  // On Linux, closing a socket with unread input sends a reset, which would turn the close case
  // into the other one.
  ASSERT_TRUE(server->waitFor("ann\r\n")) << "read, so that a close is no reset";
  server->send("l1\r\nl2\r\nl3\r\nl4\r\n");
  GetParam() == Leaving::Close ? server->close() : server->reset();
  // Types real text, because Enter alone sends nothing and so would not meet the broken
  // connection.
  ASSERT_TRUE(typeAtEachPromptUntil(client, lostLine(), "ann: >", "typed on")) << client.out();
  ASSERT_TRUE(client.waitForOutput(lostLine() + "> "));
  // No prompt stands between "l4" and the lost line: the chat ends right after the last line that
  // arrived.
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "l1\r\nann: >l2\r\nann: >l3\r\nann: >l4\r\n" + lostLine() + "> ");
}

INSTANTIATE_TEST_SUITE_P(Leavings, ClientUserTypesOn, ::testing::Values(Leaving::Close, Leaving::Reset));

}  // namespace
}  // namespace quill::test
