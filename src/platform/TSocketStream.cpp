#include "platform/TSocketStream.h"

#include <sys/socket.h>

#include <array>
#include <climits>
#include <string_view>

#include "platform/LineCodec.h"
#include "platform/TSocket.h"

namespace quill {

std::shared_ptr<TSocketStream> TSocketStream::Create(std::shared_ptr<TSocket> socket, bool autoClose) {
  return std::make_shared<TSocketStream>(std::move(socket), autoClose);
}

TSocketStream::TSocketStream(std::shared_ptr<TSocket> socket, bool autoClose)
    : socket_(std::move(socket)), autoClose_(autoClose) {}

int TSocketStream::Read(void* buffer, int count) { return socket_->Recv(buffer, count); }

int TSocketStream::Write(const void* buffer, int count) { return socket_->Send(buffer, count); }

int TSocketStream::WriteLine(TextView text) {
  // One send for text and CR LF: two small sends wait on each other under
  // Nagle's algorithm and delayed acknowledgement.
  const std::string bytes = line_codec::encode(text);
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return 0;
  }
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const int taken = Write(rest.data(), static_cast<int>(rest.size()));
    if (taken <= 0) {
      return 0;
    }
    rest.remove_prefix(static_cast<std::size_t>(taken));
  }
  return 1;
}

namespace {

// How much of the waiting bytes one peek looks at. A chat line is far
// shorter, so one peek usually holds it whole; a longer one takes a peek per
// piece. The buffer lives on the stack, once per read.
constexpr std::size_t kPeekBytes = std::size_t{16} * 1024;

}  // namespace

// Peeks at what is waiting and then takes exactly the bytes up to and with the
// terminator, so no byte of the next line leaves the socket's queue.
Text TSocketStream::ReadLine() {
  std::string line;
  std::array<char, kPeekBytes> peeked;
  while (!ended_) {
    const int got = socket_->Recv(peeked.data(), static_cast<int>(peeked.size()), MSG_PEEK);
    if (got <= 0) {
      ended_ = true;
      break;
    }
    const std::string_view chunk(peeked.data(), static_cast<std::size_t>(got));
    const std::size_t end = line_codec::findLineEnd(chunk);
    const std::size_t take = end == std::string_view::npos ? chunk.size() : end + 1;
    line_codec::appendLineBytes(chunk.substr(0, end == std::string_view::npos ? take : end), line);
    if (socket_->Recv(peeked.data(), static_cast<int>(take)) != static_cast<int>(take)) {
      ended_ = true;
      break;
    }
    if (end != std::string_view::npos) {
      break;
    }
  }
  return textFromLatin1(line);
}

void TSocketStream::Close() {
  if (autoClose_) {
    socket_->Close();
  }
}

}  // namespace quill
