#include <gtest/gtest.h>

#include <ostream>

#include "platform/PortRule.h"
#include "support/FakeConsole.h"

namespace quill {
namespace {

struct PortCase {
  const char* what;
  Text typed;
  std::int32_t converted;
  std::int32_t port;
  friend void PrintTo(const PortCase& c, std::ostream* os) { *os << c.what; }
};

class PortRule : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortRule, ConvertsAndChecksTheRange) {
  const PortCase& c = GetParam();
  EXPECT_EQ(StrToInt(c.typed), c.converted) << c.what;
  test::FakeConsole console;
  EXPECT_EQ(portFromText(c.typed, console), c.port) << c.what;
  const bool warned = c.port != c.converted;
  ASSERT_EQ(console.lines.size(), warned ? 1u : 0u) << c.what;
  if (warned) {
    EXPECT_EQ(console.lines[0], u"[WARNING] Infalid Port number... Reseting to 1234");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortRule,
    ::testing::Values(PortCase{"nothing", u"", 0, 1234}, PortCase{"blanks only", u"   ", 0, 1234},
                      PortCase{"80", u"80", 80, 80}, PortCase{"blanks and a tab before", u"  \t80", 80, 80},
                      PortCase{"other white space before", u"\n\v\f\r80", 80, 80},
                      PortCase{"letters after", u"80abc", 80, 80}, PortCase{"blanks after", u"80  ", 80, 80},
                      PortCase{"leading zeros", u"00080", 80, 80}, PortCase{"plus", u"+80", 80, 80},
                      PortCase{"minus", u"-80", -80, 1234}, PortCase{"hex lower", u"$1bb", 443, 443},
                      PortCase{"hex upper", u"$1BB", 443, 443}, PortCase{"plus hex", u"+$50", 80, 80},
                      PortCase{"minus hex", u"-$10", -16, 1234}, PortCase{"binary", u"%101", 5, 5},
                      PortCase{"binary stops at 2", u"%12", 1, 1}, PortCase{"dollar alone", u"$", 0, 1234},
                      PortCase{"percent alone", u"%", 0, 1234}, PortCase{"plus alone", u"+", 0, 1234},
                      PortCase{"minus alone", u"-", 0, 1234}, PortCase{"two minuses", u"--5", 0, 1234},
                      PortCase{"plus minus", u"+-5", 0, 1234}, PortCase{"minus blank five", u"- 5", 0, 1234},
                      PortCase{"dollar blank FF", u"$ FF", 0, 1234}, PortCase{"C hex prefix", u"0x50", 0, 1234},
                      PortCase{"exponent", u"1e3", 1, 1}, PortCase{"zero", u"0", 0, 1234}, PortCase{"one", u"1", 1, 1},
                      PortCase{"65535", u"65535", 65535, 65535}, PortCase{"$FFFF", u"$FFFF", 65535, 65535},
                      PortCase{"65536", u"65536", 65536, 1234}, PortCase{"$10000", u"$10000", 65536, 1234},
                      PortCase{"2^32 + 80 wraps", u"4294967376", 80, 80},
                      PortCase{"2^32 wraps to 0", u"4294967296", 0, 1234},
                      PortCase{"2^31", u"2147483648", INT32_MIN, 1234}, PortCase{"eight F", u"$FFFFFFFF", -1, 1234},
                      PortCase{"no-break space", u"\u00A080", 0, 1234},
                      PortCase{"full-width digits", u"\uFF18\uFF10", 0, 1234}));

TEST(IntToStr, GivesDecimalDigits) {
  EXPECT_EQ(IntToStr(0), u"0");
  EXPECT_EQ(IntToStr(1234), u"1234");
  EXPECT_EQ(IntToStr(-80), u"-80");
  EXPECT_EQ(IntToStr(INT32_MIN), u"-2147483648");
}

}  // namespace
}  // namespace quill
