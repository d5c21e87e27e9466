/*
 * Plays a whole chat with three real processes: one server and two clients on the loopback
 * address. Each client joins through the menu, both send a line, and the test then looks for both
 * lines on all three consoles. The helpers use ASSERT, which leaves just the helper, so the test
 * wraps them in ASSERT_NO_FATAL_FAILURE to stop as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/Loopback.h"
#include "support/PressEnter.h"
#include "support/ServerProcess.h"
#include "support/Texts.h"

namespace quill::test {
namespace {

void join(ChildProcess& client, std::uint16_t port, const std::string& name) {
  client.write(std::string("chat\n") + kLoopbackDotted + "\n" + std::to_string(port) + "\n" + name + "\n");
  ASSERT_TRUE(client.waitForOutput("[STATUS] Connected!\r\n" + name + ": >")) << client.out();
}

void waitAnnounced(ChildProcess& server, const std::string& name) {
  ASSERT_TRUE(server.waitForOutput(connectedLine(name) + "\r\n")) << server.out();
}

TEST(ChatEndToEnd, TwoClientsChatThroughOneServerBothWaysWithLatin1) {
  ServerProcess running;
  ASSERT_TRUE(running.started()) << running.console();
  ChildProcess& server = running.process();
  const std::uint16_t port = running.port();

  ChildProcess alice;
  ChildProcess bob;
  ASSERT_NO_FATAL_FAILURE(join(alice, port, "alice"));
  ASSERT_NO_FATAL_FAILURE(waitAnnounced(server, "alice"));
  ASSERT_NO_FATAL_FAILURE(join(bob, port, "bob"));
  alice.write("hello\n");
  ASSERT_NO_FATAL_FAILURE(waitAnnounced(server, "bob"));

  bob.write("caf\xC3\xA9 ok\n");
  alice.write("hi bob\n");
  const std::string fromAlice = "alice: hi bob\r\n";
  const std::string fromBob = "bob: caf\xC3\xA9 ok\r\n";
  // The two lines come from separate processes, so their order at the server is not fixed and each
  // is looked for on its own.
  EXPECT_TRUE(server.waitForOutput(fromAlice)) << server.out();
  EXPECT_TRUE(server.waitForOutput(fromBob)) << server.out();
  // A sender must see its own line too. A client shows one waiting line per cycle, so Enter is
  // pressed until the line appears; one already shown in an earlier round is found at once.
  for (const std::string& line : {fromAlice, fromBob}) {
    EXPECT_TRUE(pressEnterUntil(alice, line, "alice: >")) << alice.out();
    EXPECT_TRUE(pressEnterUntil(bob, line, "bob: >")) << bob.out();
  }
}

}  // namespace
}  // namespace quill::test
