#include "UserRegistration.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "Clock.h"
#include "LineCodec.h"

namespace quill::bench {

namespace {
constexpr std::uint64_t kMinProbeIntervalNs = 25'000'000;
// Each probe costs the server one delivery per connected user; spacing them by
// the user count keeps a slow server from drowning in probes.
constexpr std::uint64_t kProbeIntervalNsPerUser = 10'000;
}  // namespace

UserRegistration::UserRegistration(const Options& options, SharedRunState& shared, const ShardPool& shards,
                                   const RunWaiter& waiter, std::uint64_t deadlineNs)
    : options_(options), shared_(shared), shards_(shards), waiter_(waiter), deadlineNs_(deadlineNs) {}

// Users connect in waves; a wave is done when every user in it reads a probe.
// A user that reads a probe is registered: the server relayed a line to it.
// Waiting for that, not for connect() to return, matters: when a server's
// accept queue overflows, the kernel still completes the connect and the
// server only sees the user after a retransmission seconds later.
std::optional<std::string> UserRegistration::connectAndRegister() {
  const std::uint32_t wave = options_.connectWave == 0 ? options_.users : options_.connectWave;
  std::uint32_t round = 0;
  for (std::uint32_t allowed = 0; allowed < options_.users;) {
    allowed = std::min(options_.users, allowed + wave);
    shared_.connectAllowance.store(allowed, std::memory_order_release);
    shards_.wakeAll();
    if (auto failure = connectUpTo(allowed)) return failure;
    if (auto failure = probeUntilRegistered(registeredWhenAllOf(allowed), round)) return failure;
  }
  return settle(round);
}

std::uint32_t UserRegistration::registeredWhenAllOf(std::uint32_t users) const {
  // Without self-echo user 0, which sends the probes, never reads one.
  return options_.echo == Echo::Self ? users : users - 1;
}

std::optional<std::string> UserRegistration::connectUpTo(std::uint32_t users) {
  const Wait wait = waiter_.until([&] { return shared_.connected + shared_.connectFailed >= users; }, deadlineNs_);
  if (wait == Wait::Closed) return "closed";
  if (wait != Wait::Met || shared_.connectFailed > 0) return "connect_failed";
  return std::nullopt;
}

std::optional<std::string> UserRegistration::probeUntilRegistered(std::uint32_t needed, std::uint32_t& round) {
  for (;;) {
    if (!sendProbe(++round)) return "register_timeout";
    const std::uint64_t interval = std::max(kMinProbeIntervalNs, kProbeIntervalNsPerUser * options_.users);
    const std::uint64_t until = std::min(monotonicNs() + interval, deadlineNs_);
    const Wait wait = waiter_.until([&] { return shared_.registered >= needed; }, until);
    if (wait == Wait::Met) return std::nullopt;
    if (wait == Wait::Closed) return "closed";
    if (until == deadlineNs_) return "register_timeout";
  }
}

// One final probe, relayed after everything sent before it, tells that nothing
// from the set-up is still in flight when the measured part starts.
std::optional<std::string> UserRegistration::settle(std::uint32_t lastRound) {
  const std::uint32_t finalRound = lastRound + 1;
  shared_.finalRound.store(finalRound, std::memory_order_release);
  if (!sendProbe(finalRound)) return "register_timeout";
  const std::uint32_t needed = registeredWhenAllOf(options_.users);
  const Wait wait = waiter_.until([&] { return shared_.settled >= needed; }, deadlineNs_);
  if (wait == Wait::Closed) return "closed";
  if (wait != Wait::Met) return "register_timeout";
  return std::nullopt;
}

bool UserRegistration::sendProbe(std::uint32_t round) const {
  char line[16];
  const std::size_t length = LineCodec::encodeProbe(line, round);
  const int fd = shards_.descriptorOf(0);
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t wrote = ::send(fd, line + sent, length - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (errno == EAGAIN && monotonicNs() < deadlineNs_) {
      napNs(RunWaiter::kPollNs);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace quill::bench
