#include "Options.h"

#include <charconv>
#include <functional>
#include <iostream>
#include <map>

namespace quill::bench {

namespace {

constexpr const char* kUsage = R"(usage: quill_loadgen --port P [options]
  --host ADDR          server address (default 127.0.0.1)
  --port P             server port (required)
  --users N            connected users (default 10)
  --mode M             fanout (user 0 sends), alltalk (every user sends), idle (nobody sends) or
                       leave (user 0 reads; the others each write an unfinished line, then all close at once;
                       a new client then joins and says one line)
  --lines M            lines per sender (default 100)
  --rate R             lines per second per sender; 0 = as fast as the socket takes them (default 0)
  --echo E             self: the sender gets its own lines back; others: it does not (default self)
  --threads T          client threads, users sharded over them (default 4)
  --timeout S          give up after S seconds in all, report what arrived, exit 2 (default 60)
  --server-pid PID     report the server's CPU time and peak RSS over the run
  --padding B          extra bytes of text per line (default 0)
  --idle-seconds S     how long the idle mode watches the server (default 3)
  --connects-in-flight K  connects pending at once per thread (default 64)
  --connect-wave W     connect W users, wait until the server relays to them, then the next W;
                       for servers with a short accept queue (ncat's holds 10); 0 = all at once (default)
  --spin yes|no        client threads poll without sleeping, so their wake-up delay stays out of
                       the latency figures; costs one busy core per thread (default no)
  --aligned yes|no     paced senders send at the same instants, not spread over the period (default no)
  --on-close stop|count  stop: a user the server closes ends the run (default); count: it is counted
                       (dropped=) and the others go on
  --line-bytes B       every data line exactly B bytes, CR LF included (instead of --padding)
  --tail-bytes B       leave mode: bytes of each leaver's unfinished line (default 65535)
  --label TEXT         copied into the report as label=TEXT
Exit: 0 all delivered intact, 1 lost/corrupted/out of order, 2 timed out, 3 could not set up.
)";

template <typename Int>
bool parseInt(const std::string& text, Int& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The number must fill the whole text and fit the type: 12x, an empty string, and 70000 for the
  // 16-bit port all fail. from_chars also refuses a leading plus, and a minus for unsigned types.
  return ec == std::errc{} && ptr == end;
}

bool parseYesNo(const std::string& text, bool& out) {
  if (text != "yes" && text != "no") return false;
  out = text == "yes";
  return true;
}

bool parseDouble(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    // The length test rejects trailing text such as 5s, and the comparison rejects negative values
    // and nan. An empty or out-of-range text makes stod throw, which ends in the handler below.
    return used == text.size() && out >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

using Setter = std::function<bool(Options&, const std::string&)>;

const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"host",
       [](Options& o, const std::string& v) {
         o.host = v;
         return !v.empty();
       }},
      {"port", [](Options& o, const std::string& v) { return parseInt(v, o.port) && o.port != 0; }},
      {"users", [](Options& o, const std::string& v) { return parseInt(v, o.users) && o.users >= 1; }},
      {"mode",
       [](Options& o, const std::string& v) {
         if (v == "fanout")
           o.mode = Mode::FanOut;
         else if (v == "alltalk")
           o.mode = Mode::AllTalk;
         else if (v == "idle")
           o.mode = Mode::Idle;
         else if (v == "leave")
           o.mode = Mode::Leave;
         else
           return false;
         return true;
       }},
      {"lines", [](Options& o, const std::string& v) { return parseInt(v, o.lines); }},
      {"rate", [](Options& o, const std::string& v) { return parseDouble(v, o.rate); }},
      {"echo",
       [](Options& o, const std::string& v) {
         if (v == "self")
           o.echo = Echo::Self;
         else if (v == "others")
           o.echo = Echo::OthersOnly;
         else
           return false;
         return true;
       }},
      {"threads", [](Options& o, const std::string& v) { return parseInt(v, o.threads) && o.threads >= 1; }},
      {"timeout",
       [](Options& o, const std::string& v) { return parseDouble(v, o.timeoutSeconds) && o.timeoutSeconds > 0; }},
      {"server-pid", [](Options& o, const std::string& v) { return parseInt(v, o.serverPid) && o.serverPid > 0; }},
      {"padding", [](Options& o, const std::string& v) { return parseInt(v, o.padding) && o.padding <= 60000; }},
      {"idle-seconds", [](Options& o, const std::string& v) { return parseDouble(v, o.idleSeconds); }},
      {"connects-in-flight",
       [](Options& o, const std::string& v) { return parseInt(v, o.connectsInFlight) && o.connectsInFlight >= 1; }},
      {"connect-wave", [](Options& o, const std::string& v) { return parseInt(v, o.connectWave); }},
      {"spin", [](Options& o, const std::string& v) { return parseYesNo(v, o.spin); }},
      {"aligned", [](Options& o, const std::string& v) { return parseYesNo(v, o.aligned); }},
      {"on-close",
       [](Options& o, const std::string& v) {
         if (v != "stop" && v != "count") return false;
         o.countDrops = v == "count";
         return true;
       }},
      {"line-bytes",
       [](Options& o, const std::string& v) {
         return parseInt(v, o.lineBytes) && o.lineBytes >= 64 && o.lineBytes <= 60'000;
       }},
      {"tail-bytes",
       [](Options& o, const std::string& v) {
         return parseInt(v, o.tailBytes) && o.tailBytes >= 64 && o.tailBytes <= 1'000'000;
       }},
      {"label",
       [](Options& o, const std::string& v) {
         o.label = v;
         return true;
       }},
  };
  return table;
}

// Accepts both `--name value` and `--name=value`.
bool applyOption(Options& options, const std::vector<std::string>& args, std::size_t& i) {
  // parseOptions has already checked for the two leading dashes, so substr cannot start past the
  // end.
  std::string name = args[i].substr(2);
  std::string value;
  // Splits at the first equals sign, so --label=a=b sets the label to a=b. The value is copied out
  // before resize cuts it off.
  if (const auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  } else if (i + 1 < args.size()) {
    // Advancing i, a reference to the caller's index, makes the loop skip the value. The next
    // argument is taken whatever it looks like: --label --spin sets the label to --spin.
    value = args[++i];
  } else {
    std::cerr << "quill_loadgen: --" << name << " needs a value\n";
    return false;
  }
  const auto found = setters().find(name);
  if (found == setters().end()) {
    std::cerr << "quill_loadgen: unknown option --" << name << "\n" << kUsage;
    return false;
  }
  if (!found->second(options, value)) {
    std::cerr << "quill_loadgen: bad value for --" << name << ": '" << value << "'\n";
    return false;
  }
  return true;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h" || args[i].rfind("--", 0) != 0) {
      std::cerr << kUsage;
      return std::nullopt;
    }
    if (!applyOption(options, args, i)) return std::nullopt;
  }
  if (options.port == 0) {
    std::cerr << "quill_loadgen: --port is required\n" << kUsage;
    return std::nullopt;
  }
  if (options.echo == Echo::OthersOnly && options.users < 2) {
    std::cerr << "quill_loadgen: --echo others needs at least 2 users\n";
    return std::nullopt;
  }
  if (options.mode == Mode::Leave && options.users < 2) {
    std::cerr << "quill_loadgen: --mode leave needs at least 2 users (user 0 observes)\n";
    return std::nullopt;
  }
  options.threads = std::min(options.threads, options.users);
  return options;
}

}  // namespace quill::bench
