/*
 * Exercises TSocket over real loopback connections: listening, accepting, connecting, counting
 * waiting bytes and noticing that the peer has gone. Listeners take a free port and hand its
 * number to the connecting side. Where a check depends on data or a close having arrived, the test
 * first waits for that, since even loopback delivery is not tied to the return of the sending
 * call.
 */
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <ostream>

#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "support/ConnectedPair.h"
#include "support/Deadline.h"
#include "support/Loopback.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"

namespace quill {
namespace {

// Gives the chosen port back through the parameter. The checks are EXPECT because gtest's fatal
// ASSERT needs a function returning void.
std::shared_ptr<TSocket> listenOnFreePort(std::uint16_t& port) {
  auto listener = TSocket::CreateTCP();
  port = test::freePort();
  listener->setReuseAddress();
  EXPECT_TRUE(listener->Bind(port));
  EXPECT_TRUE(listener->Listen(SOMAXCONN));
  return listener;
}

TEST(Socket, AcceptIsAPurePollAndTakesOneConnectionPerCall) {
  std::uint16_t port = 0;
  auto listener = listenOnFreePort(port);
  // With a zero wait and nobody connecting, the call gives null rather than blocking.
  EXPECT_EQ(listener->Accept(0), nullptr);
  test::LoopbackPeer peer(port);
  ASSERT_TRUE(peer.connected());
  auto accepted = listener->Accept(5000);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->RemoteIp(), test::kLoopbackIp);
  EXPECT_EQ(dottedIp(accepted->RemoteIp()), test::kLoopbackDottedText);
  EXPECT_EQ(listener->Accept(0), nullptr);
}

TEST(Socket, BindingAPortThatIsListenedOnFails) {
  std::uint16_t port = 0;
  auto first = listenOnFreePort(port);
  auto second = TSocket::CreateTCP();
  // On Linux address reuse helps with ports left over from old connections, but doesn't allow a
  // bind where another socket is listening.
  second->setReuseAddress();
  EXPECT_FALSE(second->Bind(port));
}

TEST(Socket, ConnectsToALoopbackListenerAndNotToAddressZero) {
  test::LoopbackListener listener;
  auto client = TSocket::CreateTCP();
  EXPECT_FALSE(client->Connect(0, listener.port()));
  // A fresh socket, because the state of one whose connect failed is not something to rely on.
  auto again = TSocket::CreateTCP();
  EXPECT_TRUE(again->Connect(test::kLoopbackIp, listener.port()));
  EXPECT_EQ(again->RemoteIp(), test::kLoopbackIp);
}

// Until every byte sent on `fd` has reached (and been acknowledged by) the
// far end.
bool waitUntilDelivered(int fd, test::Deadline deadline = test::Deadline()) {
  // SIOCOUTQ reports the bytes not yet acknowledged by the peer. Starting at 1 forces a first
  // query; poll without descriptors is just a 5 ms sleep between queries.
  for (int unsent = 1; unsent != 0;) {
    if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || deadline.passed()) {
      return false;
    }
    ::poll(nullptr, 0, unsent != 0 ? 5 : 0);
  }
  return true;
}

struct UrgentCase {
  const char* what;
  // Chooses which end receives, since accepted and connected sockets are created along different
  // paths.
  bool acceptedSideReads;
  bool outOfLine;  // the receiver keeps urgent bytes apart, as sockets do by default
  Text line;
  friend void PrintTo(const UrgentCase& c, std::ostream* os) { *os << c.what; }
};

class UrgentByte : public ::testing::TestWithParam<UrgentCase> {};

// The system's own count stops at an urgent mark on a socket that keeps
// urgent bytes out of line: counted so, a reader would never get past it.
TEST_P(UrgentByte, TheCountOfWaitingBytesSeesPastTheMark) {
  const UrgentCase& c = GetParam();
  std::uint16_t port = 0;
  auto listener = listenOnFreePort(port);
  auto connected = TSocket::CreateTCP();
  ASSERT_TRUE(connected->Connect(test::kLoopbackIp, port));
  auto accepted = listener->Accept(5000);
  ASSERT_NE(accepted, nullptr);
  const std::shared_ptr<TSocket>& reader = c.acceptedSideReads ? accepted : connected;
  const std::shared_ptr<TSocket>& sender = c.acceptedSideReads ? connected : accepted;
  // Switches the receiver back to the system default. The other two cases leave the option as
  // TSocket set it and expect the urgent byte in the stream.
  if (c.outOfLine) {
    const int off = 0;
    ASSERT_EQ(::setsockopt(reader->fd(), SOL_SOCKET, SO_OOBINLINE, &off, sizeof off), 0);
  }
  ASSERT_EQ(sender->Send("U", 1, MSG_OOB), 1);
  ASSERT_EQ(sender->Send("ab\n", 3), 3);
  // Without this wait the count could be taken before the bytes arrive, or between the two sends.
  ASSERT_TRUE(waitUntilDelivered(sender->fd()));

  EXPECT_GT(reader->ReadAvail(), 0) << c.what;
  TSocketStream stream(reader, false);
  // In line, the urgent "U" is the first byte of the text, giving "Uab"; out of line it never
  // enters the normal stream, leaving "ab".
  EXPECT_EQ(stream.ReadLine(), c.line) << c.what;
  EXPECT_EQ(reader->ReadAvail(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, UrgentByte,
                         ::testing::Values(UrgentCase{"connected socket: the byte in line", false, false, u"Uab"},
                                           UrgentCase{"accepted socket: the byte in line", true, false, u"Uab"},
                                           UrgentCase{"a socket that keeps it out of line", false, true, u"ab"}));

TEST(Socket, DottedFormHasNoLeadingZeros) {
  // The highest byte comes first: 0x0A00FF01 splits into 0A, 00, FF and 01, hence 10.0.255.1.
  EXPECT_EQ(dottedIp(0), u"0.0.0.0");
  EXPECT_EQ(dottedIp(0x0A00FF01), u"10.0.255.1");
}

TEST(PeerClosed, NotWhileThePeerIsThereOrHasLeftBytesToRead) {
  test::ConnectedPair pair;
  EXPECT_FALSE(pair.socket->PeerClosed());
  pair.server->send("x\r\n");
  pair.server->close();
  ASSERT_TRUE(pair.waitForServerGone());
  EXPECT_FALSE(pair.socket->PeerClosed()) << "bytes still wait";
  // Takes the last waiting bytes, after which the same close that was hidden before must be
  // reported.
  pair.stream->ReadLine();
  EXPECT_TRUE(pair.socket->PeerClosed());
}

TEST(PeerClosed, AResetCounts) {
  test::ConnectedPair pair;
  pair.server->reset();
  ASSERT_TRUE(pair.waitForServerGone());
  EXPECT_TRUE(pair.socket->PeerClosed());
  // Asked twice because a socket error is typically cleared once it is read, so the answer must
  // not hang on seeing it again.
  EXPECT_TRUE(pair.socket->PeerClosed()) << "and stays so";
}

}  // namespace
}  // namespace quill
