#include "LoadRun.h"

#include <arpa/inet.h>

#include <stdexcept>
#include <string>

#include "Clock.h"
#include "CostMeter.h"
#include "MeasuredPhase.h"
#include "ReportBuilder.h"
#include "RunWaiter.h"
#include "UserRegistration.h"

namespace quill::bench {

namespace {

sockaddr_in serverAddress(const Options& options) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + options.host);
  return address;
}

}  // namespace

LoadRun::LoadRun(Options options) : options_(std::move(options)) {
  if (options_.serverPid > 0) server_.emplace(options_.serverPid);
}

Report LoadRun::execute() {
  const std::uint64_t begin = monotonicNs();
  const std::uint64_t deadlineNs = begin + secondsToNs(options_.timeoutSeconds);
  const ReportBuilder builder(options_);
  Report report = builder.describeRun();
  RunWaiter waiter(shared_);

  const sockaddr_in address = serverAddress(options_);
  shards_.start(options_, address);
  const std::optional<std::string> setupFailure =
      UserRegistration(options_, shared_, shards_, waiter, deadlineNs).connectAndRegister();
  report.setupSeconds = static_cast<double>(monotonicNs() - begin) / 1e9;
  if (setupFailure) {
    report.status = *setupFailure;
    shards_.stop();
    builder.addTotals(report, shards_.total(), shared_.closed.load(), shared_.sendStartNs.load());
    return report;
  }

  CostMeter cost(server_);
  cost.begin();
  MeasuredPhase(options_, shared_, shards_, waiter, address, deadlineNs).run(report);
  cost.end();
  shards_.stop();

  builder.addTotals(report, shards_.total(), shared_.closed.load(), shared_.sendStartNs.load());
  if (report.status == "ok" && (report.corrupted > 0 || report.outOfOrder > 0)) report.status = "lossy";
  cost.addTo(report);
  return report;
}

}  // namespace quill::bench
