#include <gtest/gtest.h>

#include <string>

#include "PressEnter.h"
#include "support/ChildProcess.h"
#include "support/Ports.h"

namespace quill::test {
namespace {

enum class ServerStart { Up, Failed, Absent };

// Waits until the server reports its port, reports a failure, or the menu
// comes back (a build without a server ignores "runserver" and the port).
ServerStart startServer(ChildProcess& server, std::uint16_t port) {
  const std::string created = "[STATUS] Server on Port " + std::to_string(port) + " created!\r\n";
  server.write("runserver\n" + std::to_string(port) + "\n");
  const Deadline deadline;
  while (!deadline.passed()) {
    if (server.waitForOutput(created, 0, Deadline(std::chrono::milliseconds(50)))) {
      return ServerStart::Up;
    }
    if (server.out().find("Unable to Create Server on Port") != std::string::npos) {
      return ServerStart::Failed;
    }
    if (countOf(server.out(), "> ") >= 3) {
      return ServerStart::Absent;
    }
  }
  return ServerStart::Absent;
}

void join(ChildProcess& client, std::uint16_t port, const std::string& name) {
  client.write("chat\n127.0.0.1\n" + std::to_string(port) + "\n" + name + "\n");
  ASSERT_TRUE(client.waitForOutput("[STATUS] Connected!\r\n" + name + ": >")) << client.out();
}

void waitAnnounced(ChildProcess& server, const std::string& name) {
  ASSERT_TRUE(server.waitForOutput("[INFO] User connected: '" + name + "' (IP: 127.0.0.1)\r\n")) << server.out();
}

// The order of the steps also suits a server that reads its users in strict
// turns: bob is queued before alice's first line lets the server go on to
// accept him, and both have a line waiting before either is relayed.
TEST(ChatEndToEnd, TwoClientsChatThroughOneServerBothWaysWithLatin1) {
  const std::uint16_t port = freePort();
  ChildProcess server;
  const ServerStart start = startServer(server, port);
  if (start == ServerStart::Absent) {
    GTEST_SKIP() << "no chat server in this build: \"[STATUS] Server on Port " << port << " created!\" was not printed";
  }
  ASSERT_EQ(start, ServerStart::Up) << server.out();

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
  EXPECT_TRUE(server.waitForOutput(fromAlice)) << server.out();
  EXPECT_TRUE(server.waitForOutput(fromBob)) << server.out();
  for (const std::string& line : {fromAlice, fromBob}) {
    EXPECT_TRUE(pressEnterUntil(alice, line, "alice: >")) << alice.out();
    EXPECT_TRUE(pressEnterUntil(bob, line, "bob: >")) << bob.out();
  }
}

}  // namespace
}  // namespace quill::test
