#include "server/TServer.h"

#include <climits>
#include <optional>

#include "platform/Console.h"
#include "platform/PortRule.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "server/ServerLoop.h"
#include "server/ServerUnit.h"

namespace quill {

namespace {

// The kernel caps the backlog at its own maximum (somaxconn): asking for
// INT_MAX gets exactly that, so a burst of connections is not dropped.
constexpr int kSystemMaxBacklog = INT_MAX;

}  // namespace

TServer::TServer(Console& console) {
  const std::int32_t port = portFromText(console.prompt(u"Create Server on Port: "), console);
  const auto listener = bb_CreateTCPServer(port);
  // A loop without its poller could serve nobody: that is a failed listener too.
  std::optional<ServerLoop> loop;
  if (listener) {
    loop.emplace(listener, userRegistry(), console);
  }
  if (!loop || !loop->ready()) {
    console.print(u"Unable to Create Server on Port " + IntToStr(port));
    return;
  }
  console.print(u"[STATUS] Server on Port " + IntToStr(port) + u" created!");
  loop->runForever();
}

std::shared_ptr<TSocketStream> TServer::bb_CreateTCPServer(std::int32_t port) {
  auto socket = TSocket::CreateTCP();
  if (!socket) {
    return nullptr;
  }
  // Lets a restarted server bind while old connections linger in TIME_WAIT;
  // a port that another socket listens on is still refused.
  socket->setReuseAddress();
  if (!socket->Bind(port) || !socket->Listen(kSystemMaxBacklog)) {
    return nullptr;
  }
  return TSocketStream::Create(std::move(socket), true);
}

std::shared_ptr<TSocketStream> TServer::bb_AcceptTCPStream(const std::shared_ptr<TSocketStream>& listener) {
  auto socket = listener->Socket()->Accept(0);
  if (!socket) {
    return nullptr;
  }
  return TSocketStream::Create(std::move(socket), true);
}

}  // namespace quill
