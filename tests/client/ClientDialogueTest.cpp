/*
 * Drives the real client against a server played by the test and checks both ends: the console
 * text and the bytes on the wire. ClientSession supplies the connection, and connectAs returns
 * once the first chat prompt is out, so each test starts from a known point. The cases run from
 * the name and typed lines through received lines to the ways a chat ends. Failed connections need
 * no server, so they run the program on prepared input instead.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ClientSession.h"
#include "support/ChildProcess.h"
#include "support/Loopback.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"
#include "support/Texts.h"

namespace quill::test {
namespace {

// One name in its three forms. The console side is UTF-8 and the wire is Latin-1: \xC3\xAB is
// typed, \xEB is sent, and the prompt shows \xC3\xAB again.
struct NameCase {
  const char* what;
  std::string typed;
  std::string firstLine;  // on the wire
  std::string prompt;     // on the console
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }
};

// ClientSession is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ClientName : public ClientSession, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ClientName, DialogueUpToThePromptAndTheNameAsTheFirstLine) {
  const NameCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connectAs(c.typed, c.prompt));
  EXPECT_EQ(dialogue(client.out()), kQuestions + kConnecting + kConnected + c.prompt);
  ASSERT_TRUE(server->waitFor(c.firstLine));
  EXPECT_EQ(server->received(), c.firstLine);
}

// An empty name is still sent, as a bare CR LF, whereas an empty chat line is not sent at all.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientName,
    ::testing::Values(NameCase{"plain name", "ann", "ann\r\n", "ann: >"}, NameCase{"empty name", "", "\r\n", ": >"},
                      NameCase{"name holding BEL, the user's own typing", "zo\x07e", "zo\x07e\r\n", "zo\x07e: >"},
                      NameCase{"accented name", "Zo\xC3\xAB", "Zo\xEB\r\n", "Zo\xC3\xAB: >"}));

struct TypedCase {
  const char* what;
  std::string typed;  // one console line, UTF-8, without its LF
  std::string wire;
  friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.what; }
};

class ClientTyping : public ClientSession, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(ClientTyping, TypedLineLeavesAsAChatLine) {
  const TypedCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  // An empty line sends nothing that could be waited for. TCP keeps the order, so once "mark" has
  // arrived, whatever the typed line sent is there too; for the empty line the server holds just
  // "ann\r\nmark\r\n".
  client.write(c.typed + "\nmark\n");
  ASSERT_TRUE(server->waitFor("mark\r\n")) << server->received();
  EXPECT_EQ(server->received(), "ann\r\n" + c.wire + "mark\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ClientTyping,
                         ::testing::Values(TypedCase{"a word", "hello", "hello\r\n"},
                                           TypedCase{"an empty line is not sent", "", ""},
                                           TypedCase{"one blank is sent", " ", " \r\n"},
                                           TypedCase{"UTF-8 leaves as Latin-1", "caf\xC3\xA9", "caf\xE9\r\n"}));

TEST_F(ClientSession, ReceivedLinesShowOnePerCycleOldestFirstEachBeforeItsPrompt) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  server->send("one\r\ncaf\xE9\r\nthree\r\n");
  // The needle includes the prompt after the last line, since the comparison below expects it and
  // it may arrive later than the line.
  ASSERT_TRUE(pressEnterUntil("three\r\nann: >", "ann: >")) << client.out();
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "one\r\nann: >caf\xC3\xA9\r\nann: >three\r\nann: >");
  EXPECT_EQ(server->received(), "ann\r\n") << "Enter alone sends nothing";
}

TEST_F(ClientSession, ServerClosingShowsItsLastLinesThenTheLostLineAndTheMenu) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  server->send("bye one\r\nbye two\r\n");
  server->close();
  ASSERT_TRUE(pressEnterUntil(lostLine(), "ann: >")) << client.out();
  // The menu prompt must be out before the output size is taken below, or its "> " would be
  // counted as part of the second chat.
  ASSERT_TRUE(client.waitForOutput(lostLine() + "> "));
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "bye one\r\nann: >bye two\r\n" + lostLine() + "> ");

  // Back at the menu, "chat" connects afresh.
  const std::size_t before = client.out().size();
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  // kQuestions starts with the menu's "> ", which was printed before this point, so the questions
  // are spelled out here without it.
  EXPECT_EQ(client.out().substr(before), "Serverip: Serverport: Username: " + kConnecting + kConnected + "ann: >");
  ASSERT_TRUE(server->waitFor("ann\r\n"));
}

TEST_F(ClientSession, ServerResetWhileTypingEndsTheChatNotTheProgram) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  server->reset();
  client.write("still here?\n");
  ASSERT_TRUE(client.waitForOutput(lostLine() + "> ")) << client.out();
  // One chat prompt and no second: the line typed into the broken connection leads straight to the
  // lost line.
  EXPECT_EQ(afterConnected(client.out()), "ann: >" + lostLine() + "> ");
  client.write("end\n");
  EXPECT_EQ(client.waitExit(), 0) << client.err();
}

TEST_F(ClientSession, InputEndingAtTheChatPromptEndsTheProgramAndSendsNoHalfLine) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  client.write("unfinished");
  client.closeStdin();
  EXPECT_EQ(client.waitExit(), 255);
  EXPECT_EQ(client.err(), kReadError);
  // After the close no more bytes can come, so the comparison covers all that the client sent.
  ASSERT_TRUE(server->waitClosed());
  EXPECT_EQ(server->received(), "ann\r\n");
}

bool somethingListensOn(std::uint16_t port) { return LoopbackPeer(port).connected(); }

struct FailureCase {
  const char* what;
  std::string address;
  std::string typedPort;  // "PORT" stands for a port that refuses
  std::string warning;
  std::string shownPort;  // likewise
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }
};

// Puts the number in place of the first "PORT" and keeps the text around it: with port 40000, "
// +PORTxyz" becomes " +40000xyz". Text without the mark, such as "abc", comes back unchanged.
std::string withPort(std::string text, std::uint16_t port) {
  const std::size_t at = text.find("PORT");
  return at == std::string::npos ? text : text.replace(at, 4, std::to_string(port));
}

class ClientCannotConnect : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClientCannotConnect, ErrorLineThenTheMenu) {
  const FailureCase& c = GetParam();
  // The fallback port is fixed, so unlike the other rows this one depends on what else runs on the
  // machine.
  if (c.shownPort == "1234" && somethingListensOn(1234)) {
    GTEST_SKIP() << "port 1234 is in use on this machine, so the client would connect";
  }
  const ClosedPort refusing;
  const std::string typedPort = withPort(c.typedPort, refusing.port());
  const std::string shownPort = withPort(c.shownPort, refusing.port());
  // The final "end" is read by the menu, so exit code 0 shows that the program went on after the
  // failure.
  const RunResult run = runWithInput("chat\n" + c.address + "\n" + typedPort + "\nann\nend\n");
  // The port warning is expected after all three questions, not right after the port was typed.
  EXPECT_EQ(dialogue(run.out), kQuestions + c.warning + kConnecting + "[ERROR] Could not connect to: " + c.address +
                                   ":" + shownPort + "\r\n> ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientCannotConnect,
    ::testing::Values(FailureCase{"nothing listens", kLoopbackDotted, "PORT", "", "PORT"},
                      FailureCase{"the port as converted, not as typed", kLoopbackDotted, " +PORTxyz", "", "PORT"},
                      FailureCase{"port without digits falls back to 1234", kLoopbackDotted, "abc", kWarning, "1234"},
                      FailureCase{"name that does not resolve", "no-such-host.invalid", "PORT", "", "PORT"}));

}  // namespace
}  // namespace quill::test
