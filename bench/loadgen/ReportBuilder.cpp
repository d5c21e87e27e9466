#include "ReportBuilder.h"

namespace quill::bench {

namespace {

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

Report ReportBuilder::describeRun() const {
  Report report;
  report.label = options_.label;
  report.mode = modeName(options_.mode);
  report.echo = options_.echo == Echo::Self ? "self" : "others";
  report.users = options_.users;
  report.senders = options_.senderCount();
  report.threads = options_.threads;
  report.rate = options_.rate;
  report.expected = options_.expectedDeliveries();
  return report;
}

void ReportBuilder::addTotals(Report& report, const ShardStats& total, std::uint32_t dropped,
                              std::uint64_t sendStartNs) const {
  report.lines = total.linesSent;
  report.received = total.received;
  report.outOfOrder = total.outOfOrder;
  report.corrupted = total.corrupted;
  report.foreign = total.foreign;
  report.selfEcho = total.selfEcho;
  report.dropped = dropped;
  report.latP50Ns = total.latency.percentileNs(0.50);
  report.latP99Ns = total.latency.percentileNs(0.99);
  report.latMaxNs = total.latency.maxNs();
  // A run that ended by a quiet spell or the deadline still ran only until its last delivery.
  if (options_.mode != Mode::Idle && total.lastDeliveryNs > sendStartNs)
    report.wallSeconds = static_cast<double>(total.lastDeliveryNs - sendStartNs) / 1e9;
}

}  // namespace quill::bench
