#include "LoadRun.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "Clock.h"
#include "LineCodec.h"
#include "Rejoiner.h"

namespace quill::bench {

namespace {

constexpr std::uint64_t kPollNs = 200'000;
constexpr std::uint64_t kMinProbeIntervalNs = 25'000'000;
// Each probe costs the server one delivery per connected user; spacing them by
// the user count keeps a slow server from drowning in probes.
constexpr std::uint64_t kProbeIntervalNsPerUser = 10'000;
// The late client's probe round: far above any set-up round.
constexpr std::uint32_t kRejoinRound = 4'000'000'000U;

std::uint64_t seconds(double s) { return static_cast<std::uint64_t>(s * 1e9); }

void nap(std::uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000ULL), static_cast<long>(ns % 1'000'000'000ULL)};
  nanosleep(&ts, nullptr);
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto toSeconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
  return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

sockaddr_in serverAddress(const Options& options) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + options.host);
  return address;
}

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::FanOut:
      return "fanout";
    case Mode::AllTalk:
      return "alltalk";
    case Mode::Idle:
      return "idle";
    case Mode::Leave:
      return "leave";
  }
  return "?";
}

}  // namespace

LoadRun::LoadRun(Options options) : options_(std::move(options)) {
  if (options_.serverPid > 0) server_.emplace(options_.serverPid);
}

LoadRun::~LoadRun() { stopShards(); }

void LoadRun::startShards() {
  const sockaddr_in address = serverAddress(options_);
  std::vector<std::vector<std::uint32_t>> ids(options_.threads);
  for (std::uint32_t user = 0; user < options_.users; ++user) ids[user % options_.threads].push_back(user);
  for (auto& shardIds : ids)
    shards_.push_back(std::make_unique<UserShard>(options_, shared_, std::move(shardIds), address));
  for (auto& shard : shards_) threads_.emplace_back([&shard] { shard->run(); });
}

void LoadRun::stopShards() {
  setPhase(Phase::Done);
  threads_.clear();  // joins
}

void LoadRun::setPhase(Phase phase) {
  shared_.phase.store(phase, std::memory_order_release);
  for (const auto& shard : shards_) shard->wake();
}

// Polls `condition` until it holds, the deadline passes, a user's connection
// closes, or (with quietNs) no delivery arrived for that long.
LoadRun::Wait LoadRun::waitUntil(const std::function<bool()>& condition, std::uint64_t untilNs,
                                 std::uint64_t quietNs) const {
  std::uint64_t lastDelivered = shared_.delivered.load();
  std::uint64_t lastProgressNs = monotonicNs();
  for (;;) {
    if (condition()) return Wait::Met;
    if (shared_.closed.load() > 0 && !countingDrops_) return Wait::Closed;
    const std::uint64_t now = monotonicNs();
    if (now >= untilNs) return Wait::Deadline;
    if (const std::uint64_t delivered = shared_.delivered.load(); delivered != lastDelivered) {
      lastDelivered = delivered;
      lastProgressNs = now;
    } else if (quietNs > 0 && now - lastProgressNs >= quietNs) {
      return Wait::Quiet;
    }
    nap(kPollNs);
  }
}

// Users connect in waves; a wave is done when every user in it reads a probe.
// A user that reads a probe is registered: the server relayed a line to it.
// Waiting for that, not for connect() to return, matters: when a server's
// accept queue overflows, the kernel still completes the connect and the
// server only sees the user after a retransmission seconds later.
std::optional<std::string> LoadRun::connectAndRegister() {
  const std::uint32_t wave = options_.connectWave == 0 ? options_.users : options_.connectWave;
  std::uint32_t round = 0;
  for (std::uint32_t allowed = 0; allowed < options_.users;) {
    allowed = std::min(options_.users, allowed + wave);
    shared_.connectAllowance.store(allowed, std::memory_order_release);
    for (const auto& shard : shards_) shard->wake();
    if (auto failure = connectUpTo(allowed)) return failure;
    if (auto failure = probeUntilRegistered(registeredWhenAllOf(allowed), round)) return failure;
  }
  return settle(round);
}

std::uint32_t LoadRun::registeredWhenAllOf(std::uint32_t users) const {
  // Without self-echo user 0, which sends the probes, never reads one.
  return options_.echo == Echo::Self ? users : users - 1;
}

std::optional<std::string> LoadRun::connectUpTo(std::uint32_t users) {
  const Wait wait = waitUntil([&] { return shared_.connected + shared_.connectFailed >= users; }, deadlineNs_);
  if (wait == Wait::Closed) return "closed";
  if (wait != Wait::Met || shared_.connectFailed > 0) return "connect_failed";
  return std::nullopt;
}

std::optional<std::string> LoadRun::probeUntilRegistered(std::uint32_t needed, std::uint32_t& round) {
  for (;;) {
    if (!sendProbe(++round)) return "register_timeout";
    const std::uint64_t interval = std::max(kMinProbeIntervalNs, kProbeIntervalNsPerUser * options_.users);
    const std::uint64_t until = std::min(monotonicNs() + interval, deadlineNs_);
    const Wait wait = waitUntil([&] { return shared_.registered >= needed; }, until);
    if (wait == Wait::Met) return std::nullopt;
    if (wait == Wait::Closed) return "closed";
    if (until == deadlineNs_) return "register_timeout";
  }
}

// One final probe, relayed after everything sent before it, tells that nothing
// from the set-up is still in flight when the measured part starts.
std::optional<std::string> LoadRun::settle(std::uint32_t lastRound) {
  const std::uint32_t finalRound = lastRound + 1;
  shared_.finalRound.store(finalRound, std::memory_order_release);
  if (!sendProbe(finalRound)) return "register_timeout";
  const std::uint32_t needed = registeredWhenAllOf(options_.users);
  const Wait wait = waitUntil([&] { return shared_.settled >= needed; }, deadlineNs_);
  if (wait == Wait::Closed) return "closed";
  if (wait != Wait::Met) return "register_timeout";
  return std::nullopt;
}

bool LoadRun::sendProbe(std::uint32_t round) const {
  char line[16];
  const std::size_t length = LineCodec::encodeProbe(line, round);
  const int fd = shards_.front()->descriptorOf(0);
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t wrote = ::send(fd, line + sent, length - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (errno == EAGAIN && monotonicNs() < deadlineNs_) {
      nap(kPollNs);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::string LoadRun::sendAndCollect(Report& report) {
  const std::uint64_t expected = options_.expectedDeliveries();
  // A paced sender may be silent for a whole period; do not mistake that for a stall.
  const double quietSeconds = std::max(2.0, options_.rate > 0 ? 3.0 / options_.rate : 0.0);
  countingDrops_ = options_.countDrops;
  const std::uint64_t start = monotonicNs();
  shared_.sendStartNs.store(start);
  setPhase(Phase::Send);
  const Wait wait = waitUntil([&] { return shared_.delivered.load() >= expected; }, deadlineNs_, seconds(quietSeconds));
  report.wallSeconds = static_cast<double>(monotonicNs() - start) / 1e9;
  switch (wait) {
    case Wait::Met:
      return "ok";
    case Wait::Closed:
      return "closed";
    case Wait::Quiet:
      return shared_.closed > 0 ? "closed" : "stalled";
    case Wait::Deadline:
      return "timeout";
  }
  return "timeout";
}

// The leavers write their tails; once every tail is in the kernel they all
// close in one sweep, and from then on the observer's deliveries and a new
// client's first line are timed.
std::string LoadRun::leaveAndCollect(Report& report) {
  countingDrops_ = true;
  const std::uint32_t leavers = options_.senderCount();
  shared_.sendStartNs.store(monotonicNs());
  setPhase(Phase::Send);
  if (waitUntil([&] { return shared_.tailsWritten + shared_.closed >= leavers; }, deadlineNs_) != Wait::Met)
    return "timeout";
  const std::uint64_t closeNs = monotonicNs();
  shared_.sendStartNs.store(closeNs);
  setPhase(Phase::Leave);
  if (waitUntil([&] { return shared_.left + shared_.closed >= leavers; }, deadlineNs_) != Wait::Met) return "timeout";

  std::optional<std::uint64_t> rejoinNs;
  {
    std::jthread late([&] { rejoinNs = Rejoiner(serverAddress(options_), kRejoinRound).timeToChat(deadlineNs_); });
    const std::uint64_t expected = options_.expectedDeliveries();
    const Wait wait = waitUntil([&] { return shared_.delivered.load() >= expected; }, deadlineNs_, seconds(2));
    report.wallSeconds = static_cast<double>(monotonicNs() - closeNs) / 1e9;
    if (wait == Wait::Met)
      report.status = "ok";
    else if (wait == Wait::Quiet)
      report.status = shared_.closed > 0 ? "closed" : "stalled";
    else
      report.status = "timeout";
  }
  if (rejoinNs)
    report.rejoinSeconds = static_cast<double>(*rejoinNs) / 1e9;
  else if (report.status == "ok")
    report.status = "rejoin_failed";
  return report.status;
}

void LoadRun::watchIdle(Report& report) {
  const std::uint64_t start = monotonicNs();
  const std::uint64_t until = std::min(start + seconds(options_.idleSeconds), deadlineNs_);
  const Wait wait = waitUntil([] { return false; }, until);
  report.wallSeconds = static_cast<double>(monotonicNs() - start) / 1e9;
  report.status = wait == Wait::Closed ? "closed" : (until == deadlineNs_ ? "timeout" : "ok");
}

void LoadRun::fillTotals(Report& report) const {
  ShardStats total;
  for (const auto& shard : shards_) total.merge(shard->stats());
  report.lines = total.linesSent;
  report.received = total.received;
  report.outOfOrder = total.outOfOrder;
  report.corrupted = total.corrupted;
  report.foreign = total.foreign;
  report.selfEcho = total.selfEcho;
  report.dropped = shared_.closed.load();
  report.latP50Ns = total.latency.percentileNs(0.50);
  report.latP99Ns = total.latency.percentileNs(0.99);
  report.latMaxNs = total.latency.maxNs();
  const std::uint64_t start = shared_.sendStartNs.load();
  // A run that ended by a quiet spell or the deadline still ran only until its last delivery.
  if (options_.mode != Mode::Idle && total.lastDeliveryNs > start)
    report.wallSeconds = static_cast<double>(total.lastDeliveryNs - start) / 1e9;
}

void LoadRun::setServerCost(Report& report, CpuSample before, CpuSample after) {
  report.serverCpuSeconds = after.userPlusSystemSeconds - before.userPlusSystemSeconds;
  if (after.onCpuNs > before.onCpuNs)
    report.serverOnCpuSeconds = static_cast<double>(after.onCpuNs - before.onCpuNs) / 1e9;
}

Report LoadRun::execute() {
  const std::uint64_t begin = monotonicNs();
  deadlineNs_ = begin + seconds(options_.timeoutSeconds);
  Report report;
  report.label = options_.label;
  report.mode = modeName(options_.mode);
  report.echo = options_.echo == Echo::Self ? "self" : "others";
  report.users = options_.users;
  report.senders = options_.senderCount();
  report.threads = options_.threads;
  report.rate = options_.rate;
  report.expected = options_.expectedDeliveries();

  startShards();
  const std::optional<std::string> setupFailure = connectAndRegister();
  report.setupSeconds = static_cast<double>(monotonicNs() - begin) / 1e9;
  if (setupFailure) {
    report.status = *setupFailure;
    stopShards();
    fillTotals(report);
    return report;
  }

  const std::optional<CpuSample> before = server_ ? server_->cpu() : std::nullopt;
  const CpuSample cpuBefore = before.value_or(CpuSample{});
  const double toolBefore = processCpuSeconds();
  if (options_.mode == Mode::Idle)
    watchIdle(report);
  else if (options_.mode == Mode::Leave)
    report.status = leaveAndCollect(report);
  else
    report.status = sendAndCollect(report);
  const std::optional<CpuSample> cpuAfter = server_ ? server_->cpu() : std::nullopt;
  const bool measuredCpu = before.has_value() && cpuAfter.has_value();
  report.toolCpuSeconds = processCpuSeconds() - toolBefore;
  stopShards();

  fillTotals(report);
  if (report.status == "ok" && (report.corrupted > 0 || report.outOfOrder > 0)) report.status = "lossy";
  if (measuredCpu) setServerCost(report, cpuBefore, *cpuAfter);
  if (server_) report.serverRssKib = server_->peakRssKib();
  return report;
}

}  // namespace quill::bench
