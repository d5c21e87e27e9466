/*
 * Pins down three text helpers with fixed examples. StrToInt skips leading white space, takes one
 * optional sign, then an optional $ for hex or % for binary, and reads digits until the first
 * character that isn't one. It has no error result: text without a number gives 0. IntToStr and
 * lowerAscii are checked with values at the edges of their ranges.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "platform/Text.h"

namespace quill {
namespace {

struct ConversionCase {
  const char* what;
  Text typed;
  std::int32_t value;
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.what; }
};

class TextToInteger : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TextToInteger, TakesTheLeadingNumberAndWrapsAt32Bits) {
  EXPECT_EQ(StrToInt(GetParam().typed), GetParam().value) << GetParam().what;
}

// Hex $1bb is 256 + 176 + 11 = 443. Overflow wraps modulo 2^32 into the signed range: 4294967376 -
// 4294967296 = 80, and 2147483648 becomes INT32_MIN. Reading stops at the first misfit, so %12
// gives 1 and 0x50 gives 0, its x being no decimal digit. A sign must come before the prefix and
// directly touch what follows.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToInteger,
    ::testing::Values(ConversionCase{"nothing", u"", 0}, ConversionCase{"blanks only", u"   ", 0},
                      ConversionCase{"80", u"80", 80}, ConversionCase{"blanks and a tab before", u"  \t80", 80},
                      ConversionCase{"other white space before", u"\n\v\f\r80", 80},
                      ConversionCase{"letters after", u"80abc", 80}, ConversionCase{"blanks after", u"80  ", 80},
                      ConversionCase{"leading zeros", u"00080", 80}, ConversionCase{"plus", u"+80", 80},
                      ConversionCase{"minus", u"-80", -80}, ConversionCase{"hex lower", u"$1bb", 443},
                      ConversionCase{"hex upper", u"$1BB", 443}, ConversionCase{"plus hex", u"+$50", 80},
                      ConversionCase{"minus hex", u"-$10", -16}, ConversionCase{"binary", u"%101", 5},
                      ConversionCase{"binary stops at 2", u"%12", 1}, ConversionCase{"dollar alone", u"$", 0},
                      ConversionCase{"percent alone", u"%", 0}, ConversionCase{"plus alone", u"+", 0},
                      ConversionCase{"minus alone", u"-", 0}, ConversionCase{"two minuses", u"--5", 0},
                      ConversionCase{"plus minus", u"+-5", 0}, ConversionCase{"minus blank five", u"- 5", 0},
                      ConversionCase{"dollar blank FF", u"$ FF", 0}, ConversionCase{"C hex prefix", u"0x50", 0},
                      ConversionCase{"exponent", u"1e3", 1}, ConversionCase{"zero", u"0", 0},
                      ConversionCase{"one", u"1", 1}, ConversionCase{"65535", u"65535", 65535},
                      ConversionCase{"$FFFF", u"$FFFF", 65535}, ConversionCase{"65536", u"65536", 65536},
                      ConversionCase{"$10000", u"$10000", 65536}, ConversionCase{"2^32 + 80 wraps", u"4294967376", 80},
                      ConversionCase{"2^32 wraps to 0", u"4294967296", 0},
                      ConversionCase{"2^31", u"2147483648", INT32_MIN}, ConversionCase{"eight F", u"$FFFFFFFF", -1},
                      ConversionCase{"no-break space", u"\u00A080", 0},
                      ConversionCase{"full-width digits", u"\uFF18\uFF10", 0}));

TEST(IntegerToText, GivesDecimalDigits) {
  EXPECT_EQ(IntToStr(0), u"0");
  EXPECT_EQ(IntToStr(1234), u"1234");
  EXPECT_EQ(IntToStr(-80), u"-80");
  // The most negative value has no positive counterpart in 32 bits, so a conversion that simply
  // negates first would fail here.
  EXPECT_EQ(IntToStr(INT32_MIN), u"-2147483648");
}

TEST(LowerAscii, LowersOnlyAToZ) {
  // The characters @ and [ stand right before A and right after Z, and ` and { do the same for a
  // and z, so a range that is off by one shows up.
  EXPECT_EQ(lowerAscii(u"AZaz@[`{"), u"azaz@[`{");
  EXPECT_EQ(lowerAscii(u"\u00C9\u0391"), u"\u00C9\u0391") << "accented and Greek capitals stay";
  EXPECT_EQ(lowerAscii(u" END\t"), u" end\t") << "nothing is trimmed";
}

}  // namespace
}  // namespace quill
