#include "MeasuredPhase.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "Clock.h"
#include "Rejoiner.h"

namespace quill::bench {

namespace {
// The late client's probe round: far above any set-up round.
constexpr std::uint32_t kRejoinRound = 4'000'000'000U;
}  // namespace

MeasuredPhase::MeasuredPhase(const Options& options, SharedRunState& shared, ShardPool& shards, RunWaiter& waiter,
                             sockaddr_in server, std::uint64_t deadlineNs)
    : options_(options), shared_(shared), shards_(shards), waiter_(waiter), server_(server), deadlineNs_(deadlineNs) {}

void MeasuredPhase::run(Report& report) {
  if (options_.mode == Mode::Idle)
    watchIdle(report);
  else if (options_.mode == Mode::Leave)
    report.status = leaveAndCollect(report);
  else
    report.status = sendAndCollect(report);
}

std::string MeasuredPhase::sendAndCollect(Report& report) {
  const std::uint64_t expected = options_.expectedDeliveries();
  // A paced sender may be silent for a whole period; do not mistake that for a stall.
  const double quietSeconds = std::max(2.0, options_.rate > 0 ? 3.0 / options_.rate : 0.0);
  waiter_.countDrops(options_.countDrops);
  const std::uint64_t start = monotonicNs();
  shared_.sendStartNs.store(start);
  shards_.setPhase(Phase::Send);
  const Wait wait =
      waiter_.until([&] { return shared_.delivered.load() >= expected; }, deadlineNs_, secondsToNs(quietSeconds));
  report.wallSeconds = static_cast<double>(monotonicNs() - start) / 1e9;
  return statusAfter(wait);
}

// The leavers write their tails; once every tail is in the kernel they all
// close in one sweep, and from then on the observer's deliveries and a new
// client's first line are timed.
std::string MeasuredPhase::leaveAndCollect(Report& report) {
  waiter_.countDrops(true);
  const std::uint32_t leavers = options_.senderCount();
  shared_.sendStartNs.store(monotonicNs());
  shards_.setPhase(Phase::Send);
  if (waiter_.until([&] { return shared_.tailsWritten + shared_.closed >= leavers; }, deadlineNs_) != Wait::Met)
    return "timeout";
  const std::uint64_t closeNs = monotonicNs();
  shared_.sendStartNs.store(closeNs);
  shards_.setPhase(Phase::Leave);
  if (waiter_.until([&] { return shared_.left + shared_.closed >= leavers; }, deadlineNs_) != Wait::Met)
    return "timeout";

  std::optional<std::uint64_t> rejoinNs;
  {
    std::jthread late([&] { rejoinNs = Rejoiner(server_, kRejoinRound).timeToChat(deadlineNs_); });
    const std::uint64_t expected = options_.expectedDeliveries();
    const Wait wait = waiter_.until([&] { return shared_.delivered.load() >= expected; }, deadlineNs_, secondsToNs(2));
    report.wallSeconds = static_cast<double>(monotonicNs() - closeNs) / 1e9;
    report.status = statusAfter(wait);
  }
  if (rejoinNs)
    report.rejoinSeconds = static_cast<double>(*rejoinNs) / 1e9;
  else if (report.status == "ok")
    report.status = "rejoin_failed";
  return report.status;
}

// A quiet spell with users dropped is put down to the drops, not to the relay stalling.
std::string MeasuredPhase::statusAfter(Wait wait) const {
  if (wait == Wait::Met) return "ok";
  if (wait == Wait::Closed) return "closed";
  if (wait == Wait::Quiet) return shared_.closed > 0 ? "closed" : "stalled";
  return "timeout";
}

void MeasuredPhase::watchIdle(Report& report) {
  const std::uint64_t start = monotonicNs();
  const std::uint64_t until = std::min(start + secondsToNs(options_.idleSeconds), deadlineNs_);
  const Wait wait = waiter_.until([] { return false; }, until);
  report.wallSeconds = static_cast<double>(monotonicNs() - start) / 1e9;
  report.status = wait == Wait::Closed ? "closed" : (until == deadlineNs_ ? "timeout" : "ok");
}

}  // namespace quill::bench
