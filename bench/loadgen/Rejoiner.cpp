#include "Rejoiner.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "LineCodec.h"
#include "platform/UniqueFd.h"

namespace quill::bench {

namespace {
constexpr int kPollSliceMs = 100;
}

std::optional<std::uint64_t> Rejoiner::timeToChat(std::uint64_t deadlineNs) {
  const std::uint64_t start = monotonicNs();
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  const int on = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&server_), sizeof server_) != 0 && errno != EINPROGRESS)
    return std::nullopt;

  char probe[16];
  std::string greeting = "late\r\n";
  greeting.append(probe, LineCodec::encodeProbe(probe, round_));
  std::size_t sent = 0;
  std::vector<char> buffer(std::size_t{256} * 1024);
  while (monotonicNs() < deadlineNs) {
    pollfd watched{fd.get(), static_cast<short>(POLLIN | (sent < greeting.size() ? POLLOUT : 0)), 0};
    if (::poll(&watched, 1, kPollSliceMs) <= 0) continue;
    if (watched.revents & POLLOUT) {
      const ssize_t wrote = ::send(fd.get(), greeting.data() + sent, greeting.size() - sent, MSG_NOSIGNAL);
      if (wrote > 0)
        sent += static_cast<std::size_t>(wrote);
      else if (errno != EAGAIN && errno != EINTR)
        return std::nullopt;
    }
    if (!(watched.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    for (;;) {
      const ssize_t got = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
      if (got > 0 && sawProbe(buffer.data(), static_cast<std::size_t>(got))) return monotonicNs() - start;
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return std::nullopt;
      if (got < 0 && errno == EAGAIN) break;
    }
  }
  return std::nullopt;
}

// Only the line ends matter here; the crowd's long lines are skipped, not kept.
bool Rejoiner::sawProbe(const char* data, std::size_t size) {
  const LineCodec codec;
  const char* p = data;
  const char* end = data + size;
  while (p < end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!lf) {
      if (partial_.size() < 64) partial_.append(p, std::min<std::size_t>(64, static_cast<std::size_t>(end - p)));
      return false;
    }
    std::string line = partial_ + std::string(p, std::min<std::size_t>(64, static_cast<std::size_t>(lf - p)));
    partial_.clear();
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const ParsedLine parsed = codec.parse(line);
    if (parsed.kind == LineKind::Probe && parsed.round == round_) return true;
    p = lf + 1;
  }
  return false;
}

}  // namespace quill::bench
