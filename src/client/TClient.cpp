#include "client/TClient.h"

#include "client/ChatLoop.h"
#include "platform/Console.h"
#include "platform/HostLookup.h"
#include "platform/PortRule.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"

namespace quill {

TClient::TClient(Console& console) {
  const Text address = console.prompt(u"Serverip: ");
  // The port is converted as it is read, but its range test (and warning)
  // waits until all three questions have been answered.
  const std::int32_t typedPort = StrToInt(console.prompt(u"Serverport: "));
  const Text name = console.prompt(u"Username: ");
  const std::int32_t port = checkPortRange(typedPort, console);
  const Text server = address + u":" + IntToStr(port);

  console.print(u"[STATUS] Connecting to server...");
  stream = bb_OpenTCPStream(address, port, kNoLocalPort);
  if (!stream) {
    console.print(u"[ERROR] Could not connect to: " + server);
    return;
  }
  stream->WriteLine(name);
  console.print(u"[STATUS] Connected!");
  ChatLoop(console, *stream, name).run();
  console.print(u"[ERROR] Lost connection to: " + server);
}

std::shared_ptr<TSocketStream> TClient::bb_OpenTCPStream(TextView address, std::int32_t port, std::int32_t localPort) {
  socket = TSocket::CreateTCP();
  if (!socket) {
    return nullptr;
  }
  if (localPort != kNoLocalPort && !socket->Bind(localPort)) {
    return nullptr;
  }
  if (!socket->Connect(lookupIpv4(address), port)) {
    return nullptr;
  }
  // Typed lines are small and must not wait for the previous one's ACK.
  socket->setNoDelay();
  return TSocketStream::Create(socket, true);
}

}  // namespace quill
