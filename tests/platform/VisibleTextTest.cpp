#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "platform/VisibleText.h"

namespace quill {
namespace {

struct ShownCase {
  const char* what;
  Text received;
  Text shown;
  friend void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.what; }
};

class VisibleText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(VisibleText, ShowsEachControlAsItsStandIn) {
  EXPECT_EQ(visibleText(GetParam().received), GetParam().shown) << GetParam().what;
}

// Controls below 0x20 map to U+2400 plus their code, so ESC, 0x1B, shows as U+241B; DEL has its
// own sign, U+2421. A C1 control shows as the two-character escape form it is equivalent to: 0x9B
// - 0x40 = 0x5B gives the ESC sign followed by "[". The NUL case passes its length, or the text
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, VisibleText,
    ::testing::Values(ShownCase{"plain text", u"ann: hello", u"ann: hello"}, ShownCase{"empty", u"", u""},
                      ShownCase{"TAB stays", u"a\tb", u"a\tb"}, ShownCase{"NUL", Text(u"a\0b", 3), u"a\u2400b"},
                      ShownCase{"SOH", u"\x01", u"\u2401"}, ShownCase{"BEL", u"\a", u"\u2407"},
                      ShownCase{"BS", u"\b", u"\u2408"}, ShownCase{"LF and CR", u"\n\r", u"\u240A\u240D"},
                      ShownCase{"ESC", u"\x1B", u"\u241B"}, ShownCase{"US", u"\x1F", u"\u241F"},
                      ShownCase{"DEL", u"\x7F", u"\u2421"}, ShownCase{"C1 PAD", u"\u0080", u"\u241B@"},
                      ShownCase{"C1 CSI", u"\u009B", u"\u241B["}, ShownCase{"C1 APC, the last", u"\u009F", u"\u241B_"},
                      ShownCase{"forged warning", u"\x1B[2K\x1B[1G[WARNING] x", u"\u241B[2K\u241B[1G[WARNING] x"},
                      ShownCase{"title and clear", u"\x1B]0;t\a\x1B[2J", u"\u241B]0;t\u2407\u241B[2J"},
                      ShownCase{"neighbours of the controls stay", u" ~\u00A0\u00FF\u2400", u" ~\u00A0\u00FF\u2400"}));

bool isControl(char16_t c) { return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F); }

TEST(VisibleTextEveryCharacter, NoControlButTabIsLeftAndEveryOtherCharacterStays) {
  // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the loop.
  for (char32_t code = 0; code <= 0xFFFF; ++code) {
    const char16_t c = static_cast<char16_t>(code);
    const Text shown = visibleText(TextView(&c, 1));
    if (isControl(c)) {
      // An empty result would pass the loop below without a single check, so dropping a control
      // has to be caught here.
      ASSERT_FALSE(shown.empty()) << static_cast<unsigned>(code);
      for (const char16_t part : shown) {
        ASSERT_FALSE(isControl(part)) << static_cast<unsigned>(code);
      }
    } else {
      ASSERT_EQ(shown, Text(1, c)) << static_cast<unsigned>(code);
    }
  }
}

// Two controls never show alike, so the screen still tells which was sent.
TEST(VisibleTextEveryCharacter, DifferentControlsShowDifferently) {
  std::set<Text> seen;
  for (char16_t c = 0; c <= 0x9F; ++c) {
    if (isControl(c)) {
      EXPECT_TRUE(seen.insert(visibleText(TextView(&c, 1))).second) << static_cast<int>(c);
    }
  }
}

}  // namespace
}  // namespace quill
