/*
 * Checks the conversion between UTF-8 bytes and 16-bit text from one table per direction. Neither
 * direction fails on bad input: decoding puts U+FFFD in place of malformed bytes, and encoding
 * writes the three bytes of U+FFFD for a surrogate without its partner. Text with such a surrogate
 * therefore does not survive a round trip.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/Utf8.h"

namespace quill {
namespace {

struct DecodeCase {
  const char* what;
  std::string bytes;
  Text text;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesTheExpectedText) {
  EXPECT_EQ(decodeUtf8(GetParam().bytes), GetParam().text) << GetParam().what;
}

// A run of bytes that could still have become a character gives one U+FFFD, and the byte that
// breaks it is decoded afresh. E2 82 is a valid start of E2 82 AC, so cut off there it gives one.
// In E0 80 AF the 80 cannot follow E0, so each byte stands alone and gives its own. Literals such
// as C3 and A are split because a hex escape takes in as many hex digits as follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decode,
    ::testing::Values(DecodeCase{"ascii", "hi", u"hi"}, DecodeCase{"two bytes", "\xC3\xA9", u"\u00E9"},
                      DecodeCase{"three bytes", "\xE2\x82\xAC", u"\u20AC"},
                      DecodeCase{"largest three-byte", "\xEF\xBF\xBF", u"\uFFFF"},
                      DecodeCase{"four bytes as a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      DecodeCase{"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      DecodeCase{"stray continuation", "a\x80z", u"a\uFFFDz"},
                      DecodeCase{"truncated at the end", "a\xE2\x82", u"a\uFFFD"},
                      DecodeCase{"lead then ascii",
                                 "\xC3"
                                 "A",
                                 u"\uFFFDA"},
                      DecodeCase{"lead then LF is decoded afresh", "\xE2\n", u"\uFFFD\n"},
                      DecodeCase{"lead then NUL is decoded afresh", std::string("\xC3\0", 2), Text(u"\uFFFD\0", 2)},
                      DecodeCase{"overlong two-byte lead", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      DecodeCase{"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"invalid lead F5",
                                 "\xF5"
                                 "a",
                                 u"\uFFFDa"},
                      DecodeCase{"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"CR kept by the decoder", "a\rb", u"a\rb"}));

struct EncodeCase {
  const char* what;
  Text text;
  std::string bytes;
  friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.what; }
};

class Utf8Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encode, GivesTheExpectedBytes) {
  EXPECT_EQ(encodeUtf8(GetParam().text), GetParam().bytes) << GetParam().what;
}

// U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair
// D83D DE00. The two lone cases use the halves of that pair; they are built from numbers because a
// literal cannot name a surrogate with an escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Encode,
    ::testing::Values(EncodeCase{"ascii", u"> ", "> "}, EncodeCase{"copyright sign", u"\u00A9", "\xC2\xA9"},
                      EncodeCase{"latin-1 top", u"\u00FF", "\xC3\xBF"},
                      EncodeCase{"euro sign", u"\u20AC", "\xE2\x82\xAC"},
                      EncodeCase{"surrogate pair as four bytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      EncodeCase{"lone high surrogate", Text(1, char16_t{0xD83D}) + u"x", "\xEF\xBF\xBDx"},
                      EncodeCase{"lone low surrogate", Text(1, char16_t{0xDE00}), "\xEF\xBF\xBD"},
                      EncodeCase{"NUL", Text(1, u'\0'), std::string(1, '\0')}));

}  // namespace
}  // namespace quill
