/*
 * Tests bb_OpenTCPStream in this process against real loopback sockets. Each test starts from a
 * TClient whose own run has failed; the connecting tests then call the method on it and check the
 * returned stream and the client's socket field together. Success must give a stream over that
 * very socket; failure must give a null stream and a new, unconnected socket. The small helpers
 * ask the system about the socket rather than trusting the client's fields.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <ostream>

#include "client/TClient.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "support/FakeConsole.h"
#include "support/Loopback.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"

namespace quill {
namespace {

// The only way to a TClient is a run; one that cannot resolve its server
// returns at once and leaves a client to call bb_OpenTCPStream on.
TClient clientAfterAFailedRun() {
  // The answers are taken in the order of the questions: server, port, name. The .invalid domain
  // is reserved, so the name does not resolve.
  test::FakeConsole console({u"no-such-host.invalid", u"1", u"ann"});
  return TClient{console};
}

bool isConnected(const TSocket& socket) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // getpeername fails on a socket that has no peer, so its success is the test for a connection.
  return ::getpeername(socket.fd(), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

int localPortOf(const TSocket& socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &length);
  // The port is in network byte order. Should getsockname fail, the zeroed address gives 0, which
  // the caller's check rejects.
  return ntohs(local.sin_port);
}

bool noDelayIsOn(const TSocket& socket) {
  int on = 0;
  socklen_t length = sizeof on;
  return ::getsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

TEST(OpenTCPStream, AFailedRunLeavesTheAttemptsSocketAndNoStream) {
  const TClient client = clientAfterAFailedRun();
  EXPECT_EQ(client.stream, nullptr);
  // Stops the test on null, because the next line dereferences the pointer.
  ASSERT_NE(client.socket, nullptr);
  EXPECT_FALSE(isConnected(*client.socket));
}

struct LocalPortCase {
  const char* what;
  std::int32_t localPort;
  friend void PrintTo(const LocalPortCase& c, std::ostream* os) { *os << c.what; }
};

class OpenTCPStreamConnects : public ::testing::TestWithParam<LocalPortCase> {};

TEST_P(OpenTCPStreamConnects, StreamWrapsTheFieldsSocketWithNoDelayOn) {
  test::LoopbackListener server;
  TClient client = clientAfterAFailedRun();
  const auto stream = client.bb_OpenTCPStream(test::kLoopbackDottedText, server.port(), GetParam().localPort);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Socket(), client.socket);
  EXPECT_TRUE(isConnected(*client.socket));
  // Holds for both rows: connecting gives the socket a port from the system whether none was bound
  // or port 0 was asked for.
  EXPECT_NE(localPortOf(*client.socket), 0);
  EXPECT_TRUE(noDelayIsOn(*client.socket));
  // The system completes a connection to a listening socket before accept is called, so one thread
  // can connect first and accept afterwards.
  auto accepted = server.accept();
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(stream->WriteLine(u"ann"), 1);
  EXPECT_EQ(accepted->readLine(), "ann");
}

INSTANTIATE_TEST_SUITE_P(LocalPorts, OpenTCPStreamConnects,
                         ::testing::Values(LocalPortCase{"no local port bound", kNoLocalPort},
                                           LocalPortCase{"local port 0, the system picks", 0}));

enum class Failure { NothingListens, NoIpv4Address, LocalPortTaken };

struct FailureCase {
  const char* what;
  Failure failure;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }
};

class OpenTCPStreamFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenTCPStreamFails, NullStreamAndTheAttemptsSocketUnconnected) {
  test::LoopbackListener server;
  test::ClosedPort closed;
  const Failure failure = GetParam().failure;
  // Each case spoils one argument and leaves the others good. With the local port taken, for
  // example, the address is the loopback one and the server does listen, so nothing but the local
  // port can make the call fail.
  const Text address = failure == Failure::NoIpv4Address ? u"no-such-host.invalid" : test::kLoopbackDottedText;
  const std::int32_t port = failure == Failure::NothingListens ? closed.port() : server.port();
  const std::int32_t localPort = failure == Failure::LocalPortTaken ? closed.port() : kNoLocalPort;

  TClient client = clientAfterAFailedRun();
  // Taken before the call, which replaces the field even when it fails.
  const auto previous = client.socket;
  EXPECT_EQ(client.bb_OpenTCPStream(address, port, localPort), nullptr);
  ASSERT_NE(client.socket, nullptr);
  EXPECT_NE(client.socket, previous) << "each attempt has a socket of its own";
  EXPECT_FALSE(isConnected(*client.socket));
  // The call has returned, so any connection it made would already wait here.
  EXPECT_FALSE(server.accept(test::Deadline(std::chrono::milliseconds(0))).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, OpenTCPStreamFails,
                         ::testing::Values(FailureCase{"nothing listens on the port", Failure::NothingListens},
                                           FailureCase{"the name has no IPv4 address", Failure::NoIpv4Address},
                                           FailureCase{"the local port is taken", Failure::LocalPortTaken}));

}  // namespace
}  // namespace quill
