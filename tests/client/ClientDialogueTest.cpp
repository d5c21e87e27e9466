#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <ostream>
#include <string>

#include "PressEnter.h"
#include "support/ChildProcess.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"

namespace quill::test {
namespace {

const std::string kBannerEnd = "aviable commands: end ; runserver ; chat\r\n";
const std::string kQuestions = "> Serverip: Serverport: Username: ";
const std::string kConnecting = "[STATUS] Connecting to server...\r\n";
const std::string kConnected = "[STATUS] Connected!\r\n";
const std::string kWarning = "[WARNING] Infalid Port number... Reseting to 1234\r\n";
const std::string kReadError = "Error reading from stream";

// What the program printed after its banner.
std::string dialogue(const std::string& out) {
  const std::size_t at = out.find(kBannerEnd);
  return at == std::string::npos ? out : out.substr(at + kBannerEnd.size());
}

std::string afterConnected(const std::string& out) {
  const std::size_t at = out.find(kConnected);
  return at == std::string::npos ? "" : out.substr(at + kConnected.size());
}

// How many chat prompts came before the first line the server sent is no
// matter of the client: it depends on when the bytes arrive.
std::string withoutLeadingPrompts(std::string text, const std::string& prompt) {
  while (text.starts_with(prompt)) {
    text.erase(0, prompt.size());
  }
  return text;
}

// The real program as a chat client of a fake server that the test plays.
class ClientSession : public ::testing::Test {
 protected:
  std::string port() const { return std::to_string(listener_.port()); }
  std::string lostLine() const { return "[ERROR] Lost connection to: 127.0.0.1:" + port() + "\r\n"; }

  // Starts the chat and takes the connection; returns at the first prompt.
  void connectAs(const std::string& typedName, const std::string& prompt) {
    const std::size_t from = client.out().size();
    client.write("chat\n127.0.0.1\n" + port() + "\n" + typedName + "\n");
    server = listener_.accept();
    ASSERT_TRUE(server.has_value()) << client.out();
    ASSERT_TRUE(client.waitForOutput(kConnected + prompt, from)) << client.out();
  }

  bool pressEnterUntil(const std::string& needle, const std::string& prompt) {
    return test::pressEnterUntil(client, needle, prompt);
  }

  ChildProcess client;
  std::optional<LoopbackPeer> server;

 private:
  LoopbackListener listener_;
};

struct NameCase {
  const char* what;
  std::string typed;
  std::string firstLine;  // on the wire
  std::string prompt;     // on the console
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }
};

class ClientName : public ClientSession, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ClientName, DialogueUpToThePromptAndTheNameAsTheFirstLine) {
  const NameCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connectAs(c.typed, c.prompt));
  EXPECT_EQ(dialogue(client.out()), kQuestions + kConnecting + kConnected + c.prompt);
  ASSERT_TRUE(server->waitFor(c.firstLine));
  EXPECT_EQ(server->received(), c.firstLine);
}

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
  ASSERT_TRUE(client.waitForOutput(lostLine() + "> "));
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "bye one\r\nann: >bye two\r\n" + lostLine() + "> ");

  // Back at the menu, "chat" connects afresh.
  const std::size_t before = client.out().size();
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  EXPECT_EQ(client.out().substr(before), "Serverip: Serverport: Username: " + kConnecting + kConnected + "ann: >");
  ASSERT_TRUE(server->waitFor("ann\r\n"));
}

// What a peer sends may hold terminal controls: each shows as a visible
// stand-in, and the bytes on the wire stay as they are.
struct ControlCase {
  const char* what;
  std::string typed;  // the control as the user types it, UTF-8
  std::string wire;   // its byte in the chat line
  std::string shown;  // its stand-in on the console, UTF-8
  friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.what; }
};

class ClientShowsControls : public ClientSession, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ClientShowsControls, AsStandInsWhileTheWireCarriesTheByte) {
  const ControlCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  client.write("a" + c.typed + "b\n");
  const std::string line = "a" + c.wire + "b\r\n";
  ASSERT_TRUE(server->waitFor("ann\r\n" + line)) << server->received();
  EXPECT_EQ(server->received(), "ann\r\n" + line);

  server->send("ann: " + line);
  ASSERT_TRUE(pressEnterUntil("ann: a" + c.shown + "b\r\nann: >", "ann: >")) << client.out();
  EXPECT_EQ(afterConnected(client.out()).find(c.typed), std::string::npos) << "the control itself reached the screen";
}

INSTANTIATE_TEST_SUITE_P(Table, ClientShowsControls,
                         ::testing::Values(ControlCase{"SOH", "\x01", "\x01", "\xE2\x90\x81"},
                                           ControlCase{"BEL", "\x07", "\x07", "\xE2\x90\x87"},
                                           ControlCase{"BS", "\x08", "\x08", "\xE2\x90\x88"},
                                           ControlCase{"ESC", "\x1B", "\x1B", "\xE2\x90\x9B"},
                                           ControlCase{"US", "\x1F", "\x1F", "\xE2\x90\x9F"},
                                           ControlCase{"DEL", "\x7F", "\x7F", "\xE2\x90\xA1"},
                                           ControlCase{"C1 PAD", "\xC2\x80", "\x80", "\xE2\x90\x9B@"},
                                           ControlCase{"C1 CSI", "\xC2\x9B", "\x9B", "\xE2\x90\x9B["}));

TEST_F(ClientSession, ARelayedNameHoldingAnEscapeShowsItsStandIn) {
  ASSERT_NO_FATAL_FAILURE(connectAs("a\x1B[2J", "a\x1B[2J: >"));
  ASSERT_TRUE(server->waitFor("a\x1B[2J\r\n"));
  server->send("a\x1B[2J: hi\r\n");
  ASSERT_TRUE(pressEnterUntil("a\xE2\x90\x9B[2J: hi\r\n", "a\x1B[2J: >")) << client.out();
}

TEST_F(ClientSession, UrgentBytesAreShownInTheirLinesAndTheLinesAfterThemCome) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  server->send("one\r\n");
  ASSERT_EQ(::send(server->fd(), "U", 1, MSG_OOB), 1);
  server->send("two\r\n");
  ASSERT_EQ(::send(server->fd(), "V", 1, MSG_OOB), 1);
  server->send("three\r\n");
  ASSERT_TRUE(pressEnterUntil("three\r\nann: >", "ann: >")) << client.out();
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "one\r\nann: >Utwo\r\nann: >Vthree\r\nann: >");
}

enum class Leaving { Close, Reset };

class ClientUserTypesOn : public ClientSession, public ::testing::WithParamInterface<Leaving> {};

// The typed lines meet a connection that is gone, and their sends fail; the
// lines that arrived before are shown all the same, then the lost line.
TEST_P(ClientUserTypesOn, FourLinesThenTheServerLeavesAllFourAreShown) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  ASSERT_TRUE(server->waitFor("ann\r\n")) << "read, so that a close is no reset";
  server->send("l1\r\nl2\r\nl3\r\nl4\r\n");
  GetParam() == Leaving::Close ? server->close() : server->reset();
  ASSERT_TRUE(typeAtEachPromptUntil(client, lostLine(), "ann: >", "typed on")) << client.out();
  ASSERT_TRUE(client.waitForOutput(lostLine() + "> "));
  EXPECT_EQ(withoutLeadingPrompts(afterConnected(client.out()), "ann: >"),
            "l1\r\nann: >l2\r\nann: >l3\r\nann: >l4\r\n" + lostLine() + "> ");
}

INSTANTIATE_TEST_SUITE_P(Leavings, ClientUserTypesOn, ::testing::Values(Leaving::Close, Leaving::Reset),
                         [](const auto& info) { return info.param == Leaving::Close ? "Close" : "Reset"; });

TEST_F(ClientSession, ServerResetWhileTypingEndsTheChatNotTheProgram) {
  ASSERT_NO_FATAL_FAILURE(connectAs("ann", "ann: >"));
  server->reset();
  client.write("still here?\n");
  ASSERT_TRUE(client.waitForOutput(lostLine() + "> ")) << client.out();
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

std::string withPort(std::string text, std::uint16_t port) {
  const std::size_t at = text.find("PORT");
  return at == std::string::npos ? text : text.replace(at, 4, std::to_string(port));
}

class ClientCannotConnect : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClientCannotConnect, ErrorLineThenTheMenu) {
  const FailureCase& c = GetParam();
  if (c.shownPort == "1234" && somethingListensOn(1234)) {
    GTEST_SKIP() << "port 1234 is in use on this machine, so the client would connect";
  }
  const ClosedPort refusing;
  const std::string typedPort = withPort(c.typedPort, refusing.port());
  const std::string shownPort = withPort(c.shownPort, refusing.port());
  const RunResult run = runWithInput("chat\n" + c.address + "\n" + typedPort + "\nann\nend\n");
  EXPECT_EQ(dialogue(run.out), kQuestions + c.warning + kConnecting + "[ERROR] Could not connect to: " + c.address +
                                   ":" + shownPort + "\r\n> ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientCannotConnect,
    ::testing::Values(FailureCase{"nothing listens", "127.0.0.1", "PORT", "", "PORT"},
                      FailureCase{"the port as converted, not as typed", "127.0.0.1", " +PORTxyz", "", "PORT"},
                      FailureCase{"port without digits falls back to 1234", "127.0.0.1", "abc", kWarning, "1234"},
                      FailureCase{"name that does not resolve", "no-such-host.invalid", "PORT", "", "PORT"}));

}  // namespace
}  // namespace quill::test
