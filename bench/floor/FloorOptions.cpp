#include "FloorOptions.h"

#include <charconv>
#include <iostream>

namespace quill::bench {

namespace {

constexpr const char* kUsage = R"(usage: quill_send_floor [options]
  --connections N   loopback TCP_NODELAY connections (default 100)
  --rounds R        rounds; each sends one line to every connection (default 3000)
  --rate R          rounds per second; 0 = back to back (default 1000)
  --bytes B         bytes per send, at least 3 (default 40)
  --readers T       threads draining the receiving ends (default 4)
  --spin yes|no     readers poll without sleeping (default no)
  --timeout S       stop sending after S seconds (default 60)
Exit: 0 every send made and read, 1 short, 3 could not set up.
)";

template <typename Number>
bool parseNumber(const std::string& text, Number& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc{} && ptr == end;
}

bool apply(FloorOptions& o, const std::string& name, const std::string& value) {
  if (name == "connections") return parseNumber(value, o.connections) && o.connections >= 1;
  if (name == "rounds") return parseNumber(value, o.rounds);
  if (name == "rate") return parseNumber(value, o.rate) && o.rate >= 0;
  if (name == "bytes") return parseNumber(value, o.bytes) && o.bytes >= 3 && o.bytes <= 65'536;
  if (name == "readers") return parseNumber(value, o.readers) && o.readers >= 1;
  if (name == "timeout") return parseNumber(value, o.timeoutSeconds) && o.timeoutSeconds > 0;
  if (name == "spin" && (value == "yes" || value == "no")) {
    o.spin = value == "yes";
    return true;
  }
  return false;
}

}  // namespace

std::optional<FloorOptions> parseFloorOptions(const std::vector<std::string>& args) {
  FloorOptions options;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (args[i].rfind("--", 0) != 0 || i + 1 >= args.size() || !apply(options, args[i].substr(2), args[i + 1])) {
      std::cerr << (args[i] == "--help" ? "" : "quill_send_floor: bad option " + args[i] + "\n") << kUsage;
      return std::nullopt;
    }
  }
  options.readers = std::min(options.readers, options.connections);
  return options;
}

}  // namespace quill::bench
