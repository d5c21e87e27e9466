/*
 * Checks how received bytes are cut into lines, first the search for a terminator in one view,
 * then the splitter that carries an unfinished line from chunk to chunk. Both end a line at LF or
 * NUL, whichever comes first. The splitter's result must depend on the bytes alone, not on where
 * the chunks were cut.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LineCodec.h"

namespace quill {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

struct LineEndCase {
  const char* what;
  std::string_view bytes;
  std::size_t end;
  friend void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.what; }
};

class FindLineEnd : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(FindLineEnd, GivesTheFirstTerminator) {
  EXPECT_EQ(line_codec::findLineEnd(GetParam().bytes), GetParam().end) << GetParam().what;
}

using namespace std::string_view_literals;

// The sv suffix gives the views their full length, so an embedded NUL is data to search. A default
// view has a null data pointer, which the search must accept.
INSTANTIATE_TEST_SUITE_P(
    Table, FindLineEnd,
    ::testing::Values(LineEndCase{"default view, null data", std::string_view{}, kNone},
                      LineEndCase{"empty literal", ""sv, kNone}, LineEndCase{"no terminator", "abc"sv, kNone},
                      LineEndCase{"CR ends nothing", "a\rb"sv, kNone}, LineEndCase{"LF", "ab\ncd"sv, 2},
                      LineEndCase{"NUL before LF", "a\0b\n"sv, 1}, LineEndCase{"LF before NUL", "a\nb\0"sv, 1},
                      LineEndCase{"terminator first", "\nx"sv, 0}));

struct SplitCase {
  const char* what;
  std::vector<std::string_view> chunks;
  std::vector<std::string> lines;
  // What is left after the last terminator, still waiting for its end.
  std::string partial;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }
};

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, GivesTheLinesWhateverTheChunks) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (const std::string_view chunk : GetParam().chunks) {
    // Copies the line into a string, so the later comparison doesn't depend on how long the view
    // stays valid.
    splitter.feed(chunk, [&](std::string_view line) { lines.emplace_back(line); });
  }
  EXPECT_EQ(lines, GetParam().lines) << GetParam().what;
  EXPECT_EQ(splitter.partial(), GetParam().partial) << GetParam().what;
}

// In the CR LF case the first chunk completes no line; the LF opening the second one ends "hi"
// without its CR, and "yo" stays partial. Two terminators in a row give an empty line.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLines,
    ::testing::Values(SplitCase{"default view between chunks", {"ab"sv, std::string_view{}, "c\n"sv}, {"abc"}, ""},
                      SplitCase{"only a default view", {std::string_view{}}, {}, ""},
                      SplitCase{"CR LF split across chunks", {"hi\r"sv, "\nyo"sv}, {"hi"}, "yo"},
                      SplitCase{"NUL and LF both end lines", {"a\0b\n\n"sv}, {"a", "b", ""}, ""}));

}  // namespace
}  // namespace quill
