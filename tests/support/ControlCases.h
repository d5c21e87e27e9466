#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quill::test {

// Terminal controls a peer may send, each with the stand-in the screens show
// for it. NUL, LF and CR are not here: they end a line or vanish from it.
struct ControlCase {
  const char* what;
  std::string utf8;   // the control as a console would get it (or a user types it)
  std::string wire;   // its byte in a chat line
  std::string shown;  // its stand-in on a screen, UTF-8
  friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.what; }
};

inline const std::vector<ControlCase>& controlCases() {
  static const std::vector<ControlCase> cases{
      {"SOH", "\x01", "\x01", "\xE2\x90\x81"},         {"BEL", "\x07", "\x07", "\xE2\x90\x87"},
      {"BS", "\x08", "\x08", "\xE2\x90\x88"},          {"ESC", "\x1B", "\x1B", "\xE2\x90\x9B"},
      {"US", "\x1F", "\x1F", "\xE2\x90\x9F"},          {"DEL", "\x7F", "\x7F", "\xE2\x90\xA1"},
      {"C1 PAD", "\xC2\x80", "\x80", "\xE2\x90\x9B@"}, {"C1 CSI", "\xC2\x9B", "\x9B", "\xE2\x90\x9B["},
  };
  return cases;
}

}  // namespace quill::test
