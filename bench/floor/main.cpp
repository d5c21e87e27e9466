// quill_send_floor: what one delivery costs when nothing but the send is done.
// One bare thread sends one small line to each of N loopback TCP_NODELAY
// connections per round; reader threads drain the other ends. The sender's
// own CPU time over the rounds, divided by the sends, is the floor under any
// relay that makes one send per delivery. Prints one key=value line.
#include <netinet/in.h>
#include <signal.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "FloorOptions.h"
#include "LoopbackPairs.h"
#include "Readers.h"

namespace {

using namespace quill::bench;

std::uint64_t clockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleepUntil(std::uint64_t monotonicNs) {
  timespec ts{static_cast<time_t>(monotonicNs / 1'000'000'000ULL), static_cast<long>(monotonicNs % 1'000'000'000ULL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

struct SendResult {
  std::uint64_t sends = 0;
  std::uint64_t failed = 0;
  std::uint64_t cpuNs = 0;
  std::uint64_t wallNs = 0;
};

// The measured thread: nothing but the sends (and, when paced, the sleeps,
// which cost no CPU). Blocking sockets, so a full buffer waits without spinning.
SendResult sendRounds(const FloorOptions& options, const std::vector<int>& senders, std::uint64_t deadlineNs) {
  const std::string line(options.bytes - 2, 'x');
  const std::string payload = line + "\r\n";
  const double periodNs = options.rate > 0 ? 1e9 / options.rate : 0;
  SendResult result;
  const std::uint64_t wallStart = clockNs(CLOCK_MONOTONIC);
  const std::uint64_t cpuStart = clockNs(CLOCK_THREAD_CPUTIME_ID);
  for (std::uint32_t round = 0; round < options.rounds; ++round) {
    if (periodNs > 0) sleepUntil(wallStart + static_cast<std::uint64_t>(periodNs * round));
    if (clockNs(CLOCK_MONOTONIC) >= deadlineNs) break;
    for (const int fd : senders) {
      if (::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(payload.size()))
        ++result.sends;
      else
        ++result.failed;
    }
  }
  result.cpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  result.wallNs = clockNs(CLOCK_MONOTONIC) - wallStart;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseFloorOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return 3;
  signal(SIGPIPE, SIG_IGN);
  try {
    LoopbackPairs pairs(options->connections);
    const std::uint64_t deadlineNs =
        clockNs(CLOCK_MONOTONIC) + static_cast<std::uint64_t>(options->timeoutSeconds * 1e9);
    const std::uint64_t expectedBytes = std::uint64_t{options->rounds} * options->connections * options->bytes;
    Readers readers(pairs.receivers(), options->readers, options->spin);
    SendResult result;
    std::thread sender([&] { result = sendRounds(*options, pairs.senders(), deadlineNs); });
    sender.join();
    const bool drained = readers.waitForBytes(expectedBytes, deadlineNs);
    const double nsPerSend = result.sends ? static_cast<double>(result.cpuNs) / static_cast<double>(result.sends) : 0;
    const bool complete = drained && result.failed == 0 && result.sends * options->bytes == expectedBytes;
    std::printf(
        "status=%s label=floor connections=%u rounds=%u rate=%.1f bytes=%zu readers=%u spin=%s deliveries=%llu "
        "failed=%llu wall_s=%.4f sender_cpu_s=%.6f cpu_ns_per_delivery=%.1f\n",
        complete ? "ok" : "short", options->connections, options->rounds, options->rate, options->bytes,
        options->readers, options->spin ? "yes" : "no", static_cast<unsigned long long>(result.sends),
        static_cast<unsigned long long>(result.failed), static_cast<double>(result.wallNs) / 1e9,
        static_cast<double>(result.cpuNs) / 1e9, nsPerSend);
    return complete ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "quill_send_floor: " << error.what() << "\n";
    return 3;
  }
}
