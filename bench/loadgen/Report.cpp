#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace quill::bench {

namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string micros(std::uint64_t ns) { return fixed(static_cast<double>(ns) / 1e3, 1); }

// Keeps the line splittable on spaces and '='.
std::string word(std::string text) {
  if (text.empty()) return "-";
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == ' ' || c == '=' || c == '\t'; }, '_');
  return text;
}

template <typename T, typename Format>
std::string orNa(const std::optional<T>& value, Format format) {
  // format runs only when there is a value, so the formatters need no empty case.
  return value ? format(*value) : std::string("na");
}

}  // namespace

int Report::exitCode() const {
  if (status == "ok") return 0;
  if (status == "lossy" || status == "stalled" || status == "closed" || status == "rejoin_failed") return 1;
  if (status == "timeout") return 2;
  return 3;
}

std::string Report::format() const {
  const double perSecond = wallSeconds > 0 ? static_cast<double>(received) / wallSeconds : 0;
  // The scheduler's run time is exact to the ns; utime+stime only counts whole clock ticks.
  const std::optional<double> cpuForCost =
      serverOnCpuSeconds && *serverOnCpuSeconds > 0 ? serverOnCpuSeconds : serverCpuSeconds;
  std::optional<double> nsPerDelivery;
  if (cpuForCost && received > 0) nsPerDelivery = *cpuForCost * 1e9 / static_cast<double>(received);
  const auto seconds = [](double v) { return fixed(v, 3); };

  std::ostringstream out;
  out << "status=" << status << " label=" << word(label) << " mode=" << mode << " echo=" << echo << " users=" << users
      << " senders=" << senders << " threads=" << threads << " rate=" << fixed(rate, 1) << " lines=" << lines
      << " expected=" << expected << " received=" << received << " lost=" << lost() << " out_of_order=" << outOfOrder
      << " corrupted=" << corrupted << " foreign=" << foreign << " self_echo=" << selfEcho << " dropped=" << dropped
      << " setup_s=" << fixed(setupSeconds, 3) << " wall_s=" << fixed(wallSeconds, 4)
      << " deliveries_per_s=" << fixed(perSecond, 0) << " lat_p50_us=" << micros(latP50Ns)
      << " lat_p99_us=" << micros(latP99Ns) << " lat_max_us=" << micros(latMaxNs)
      << " tool_cpu_s=" << fixed(toolCpuSeconds, 3) << " server_cpu_s=" << orNa(serverCpuSeconds, seconds)
      << " server_oncpu_s=" << orNa(serverOnCpuSeconds, [](double v) { return fixed(v, 6); })
      << " server_cpu_ns_per_delivery=" << orNa(nsPerDelivery, [](double v) { return fixed(v, 1); })
      << " server_rss_kib=" << orNa(serverRssKib, [](std::uint64_t v) { return std::to_string(v); })
      << " rejoin_ms=" << orNa(rejoinSeconds, [](double v) { return fixed(v * 1e3, 1); });
  return out.str();
}

}  // namespace quill::bench
