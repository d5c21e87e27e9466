#include "CostMeter.h"

#include <sys/resource.h>

namespace quill::bench {

namespace {

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto toSeconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
  return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

}  // namespace

void CostMeter::begin() {
  serverBefore_ = server_ ? server_->cpu() : std::nullopt;
  toolBeforeSeconds_ = processCpuSeconds();
}

void CostMeter::end() {
  serverAfter_ = server_ ? server_->cpu() : std::nullopt;
  toolSeconds_ = processCpuSeconds() - toolBeforeSeconds_;
}

void CostMeter::addTo(Report& report) const {
  report.toolCpuSeconds = toolSeconds_;
  if (serverBefore_ && serverAfter_) {
    report.serverCpuSeconds = serverAfter_->userPlusSystemSeconds - serverBefore_->userPlusSystemSeconds;
    if (serverAfter_->onCpuNs > serverBefore_->onCpuNs)
      report.serverOnCpuSeconds = static_cast<double>(serverAfter_->onCpuNs - serverBefore_->onCpuNs) / 1e9;
  }
  if (server_) report.serverRssKib = server_->peakRssKib();
}

}  // namespace quill::bench
