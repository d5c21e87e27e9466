/*
 * Checks the rule that turns a number or typed text into a usable port. Values from 1 to 65535
 * pass through; others become 1234 with one warning line on the console. Typed text is converted
 * to a 32-bit integer first, and that integer is what gets tested.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "platform/PortRule.h"
#include "support/FakeConsole.h"

namespace quill {
namespace {

// Compared character for character, so the exact spelling is part of the tested behaviour.
constexpr char16_t kWarning[] = u"[WARNING] Infalid Port number... Reseting to 1234";

struct RangeCase {
  const char* what;
  std::int32_t value;
  std::int32_t port;
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.what; }
};

class PortRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PortRange, KeepsAPortAndReplacesAnythingElseWithAWarning) {
  const RangeCase& c = GetParam();
  test::FakeConsole console;
  EXPECT_EQ(checkPortRange(c.value, console), c.port) << c.what;
  // A replaced value differs from its result, which is how the table tells that a warning is due.
  // 1234 given as input equals its result and so must stay silent.
  const bool warned = c.port != c.value;
  // Has to be the fatal kind of check: without a line, lines[0] below would read past the end.
  ASSERT_EQ(console.lines.size(), warned ? 1u : 0u) << c.what;
  if (warned) {
    EXPECT_EQ(console.lines[0], kWarning);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PortRange,
                         ::testing::Values(RangeCase{"zero", 0, 1234}, RangeCase{"one, the lowest", 1, 1},
                                           RangeCase{"80", 80, 80}, RangeCase{"1234 passes silently", 1234, 1234},
                                           RangeCase{"65535, the highest", 65535, 65535},
                                           RangeCase{"65536", 65536, 1234}, RangeCase{"minus one", -1, 1234},
                                           RangeCase{"minus 80", -80, 1234},
                                           RangeCase{"the most negative", INT32_MIN, 1234},
                                           RangeCase{"the most positive", INT32_MAX, 1234}));

// The typed text goes through the conversion first: a text is never range
// tested as it stands.
TEST(PortFromText, ConvertsThenTestsTheRange) {
  struct Typed {
    const char* what;
    Text text;
    std::int32_t port;
    // Stated outright, because a text can't be compared with the port the way a number can.
    bool warned;
  };
  // $1BB is 256 + 176 + 11 = 443. 4294967376 is 2^32 + 80, so it wraps to 80 and passes without a
  // warning, although the number as typed is far out of range.
  for (const Typed& typed :
       {Typed{"signed hex after a blank", u" +$1BB", 443, false},
        Typed{"letters after the digits", u"80abc", 80, false}, Typed{"wraps at 32 bits", u"4294967376", 80, false},
        Typed{"no digits", u"abc", 1234, true}, Typed{"negative", u"-80", 1234, true}}) {
    test::FakeConsole console;
    EXPECT_EQ(portFromText(typed.text, console), typed.port) << typed.what;
    EXPECT_EQ(console.lines.size(), typed.warned ? 1u : 0u) << typed.what;
  }
}

}  // namespace
}  // namespace quill
