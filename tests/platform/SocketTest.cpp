/*
 * Checks listening, accepting and connecting over loopback TCP, and the dotted form of an address.
 * Addresses are 32-bit numbers with the first octet in the highest byte.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/TSocket.h"
#include "support/LoopbackPeer.h"
#include "support/Ports.h"

namespace quill {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

std::shared_ptr<TSocket> listenOnFreePort(std::uint16_t& port) {
  auto listener = TSocket::CreateTCP();
  port = test::freePort();
  listener->setReuseAddress();
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value, which a function
  // with a result does not allow.
  EXPECT_TRUE(listener->Bind(port));
  EXPECT_TRUE(listener->Listen(SOMAXCONN));
  return listener;
}

TEST(Socket, AcceptIsAPurePollAndTakesOneConnectionPerCall) {
  std::uint16_t port = 0;
  auto listener = listenOnFreePort(port);
  EXPECT_EQ(listener->Accept(0), nullptr);
  test::LoopbackPeer peer(port);
  ASSERT_TRUE(peer.connected());
  auto accepted = listener->Accept(5000);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->RemoteIp(), kLoopback);
  EXPECT_EQ(dottedIp(accepted->RemoteIp()), u"127.0.0.1");
  EXPECT_EQ(listener->Accept(0), nullptr);
}

TEST(Socket, BindingAPortThatIsListenedOnFails) {
  std::uint16_t port = 0;
  auto first = listenOnFreePort(port);
  auto second = TSocket::CreateTCP();
  // Even with address reuse set, a port that has a live listener must stay refused.
  second->setReuseAddress();
  EXPECT_FALSE(second->Bind(port));
}

TEST(Socket, ConnectsToALoopbackListenerAndNotToAddressZero) {
  test::LoopbackListener listener;
  auto client = TSocket::CreateTCP();
  // On Linux, connecting to address 0 reaches the local host and so would find this listener;
  // Connect has to refuse it.
  EXPECT_FALSE(client->Connect(0, listener.port()));
  auto again = TSocket::CreateTCP();
  EXPECT_TRUE(again->Connect(kLoopback, listener.port()));
  EXPECT_EQ(again->RemoteIp(), kLoopback);
}

TEST(Socket, DottedFormHasNoLeadingZeros) {
  EXPECT_EQ(dottedIp(0), u"0.0.0.0");
  // Read from the highest byte down, 0A, 00, FF and 01 give 10, 0, 255 and 1.
  EXPECT_EQ(dottedIp(0x0A00FF01), u"10.0.255.1");
}

}  // namespace
}  // namespace quill
