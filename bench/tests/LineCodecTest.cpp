#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "LineCodec.h"

namespace quill::bench {
namespace {

// encodeData writes into raw memory, so the string starts at the longest possible length and is
// cut to the length returned.
std::string dataLine(const LineCodec& codec, std::uint32_t sender, std::uint32_t seq, std::uint64_t ns) {
  std::string text(codec.maxLineBytes(), '\0');
  text.resize(codec.encodeData(text.data(), sender, seq, ns));
  return text;
}

// The line as a reader hands it over: without LF and CR.
std::string stripped(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST(LineCodec, DataLineEndsWithCrLf) {
  const LineCodec codec(3);
  // Sender 12 and sequence 7 stand in the head with three padding characters, then again in the
  // tail, followed by the time 99.
  EXPECT_EQ(dataLine(codec, 12, 7, 99), "{12.7:xxx}12.7.99\r\n");
}

TEST(LineCodec, ProbeLineEndsWithCrLf) {
  char text[16];
  // The returned length bounds the string, so the buffer needs no terminator.
  EXPECT_EQ(std::string(text, LineCodec::encodeProbe(text, 42)), "^42\r\n");
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ParseCase {
  const char* name;
  std::string line;
  LineKind kind;
};

class LineCodecParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LineCodecParse, Classifies) {
  // The padding must match kCodec below, or the well-formed lines of the table would not parse as
  // data.
  const LineCodec codec(2);
  EXPECT_EQ(codec.parse(GetParam().line).kind, GetParam().kind) << GetParam().line;
}

const LineCodec kCodec(2);
// This gives "{5.31:xx}5.31.1234567890123". In the table, its first 6 characters are "{5.31:", and
// the rest from position 7 starts at the second x.
const std::string kLine = stripped(dataLine(kCodec, 5, 31, 1234567890123ULL));
const std::string kOther = stripped(dataLine(kCodec, 6, 2, 77));

INSTANTIATE_TEST_SUITE_P(
    Lines, LineCodecParse,
    ::testing::Values(
        ParseCase{"bare", kLine, LineKind::Data}, ParseCase{"namePrefix", "u5: " + kLine, LineKind::Data},
        ParseCase{"bracketPrefix", "<user3> " + kLine, LineKind::Data}, ParseCase{"nameLine", "u17", LineKind::Foreign},
        ParseCase{"relayedNameLine", "<user4> u17", LineKind::Foreign}, ParseCase{"emptyLine", "", LineKind::Foreign},
        ParseCase{"probe", "^3", LineKind::Probe}, ParseCase{"prefixedProbe", "u0: ^3", LineKind::Probe},
        ParseCase{"probeWithTrailingText", "^3x", LineKind::Corrupted},
        ParseCase{"headOfOneTailOfAnother", kLine.substr(0, 6) + "<user6> " + kOther, LineKind::Corrupted},
        ParseCase{"tailCutOff", kLine.substr(0, kLine.size() - 3) + "<user6> ", LineKind::Corrupted},
        ParseCase{"restOfCutLine", "<user5> " + kLine.substr(7), LineKind::Corrupted},
        ParseCase{"headOnly", kLine.substr(0, 5), LineKind::Corrupted},
        ParseCase{"headSenderDiffers", "{4.31:xx}5.31.9", LineKind::Corrupted},
        ParseCase{"headSeqDiffers", "{5.30:xx}5.31.9", LineKind::Corrupted},
        ParseCase{"paddingShort", "{5.31:x}5.31.9", LineKind::Corrupted},
        ParseCase{"paddingLong", "{5.31:xxx}5.31.9", LineKind::Corrupted},
        ParseCase{"tailMissingTime", "{5.31:xx}5.31.", LineKind::Corrupted},
        ParseCase{"tailTrailingText", kLine + "z", LineKind::Corrupted},
        ParseCase{"twoLinesGlued", kLine + kLine, LineKind::Corrupted},
        ParseCase{"hugeNumber", "{5.31:xx}5.31.123456789012345678901234", LineKind::Corrupted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineCodec, ReadsBackSenderSequenceAndTime) {
  const LineCodec codec(0);
  const ParsedLine parsed =
      codec.parse("u9: " + stripped(dataLine(codec, 4000000000U, 123456, 18446744073709551615ULL)));
  ASSERT_EQ(parsed.kind, LineKind::Data);
  EXPECT_EQ(parsed.sender, 4000000000U);
  EXPECT_EQ(parsed.seq, 123456U);
  EXPECT_EQ(parsed.sentNs, 18446744073709551615ULL);
}

TEST(LineCodec, ReadsBackProbeRound) { EXPECT_EQ(LineCodec().parse("<user2> ^77").round, 77U); }

}  // namespace
}  // namespace quill::bench

namespace quill::bench {
namespace {

// Fixed-length lines: the padding absorbs the numbers' digits, so senders with
// 1 and 4 digits and any time stamp give lines of the same length.
TEST(LineCodecOfLength, EveryLineHasTheLengthAsked) {
  const LineCodec codec = LineCodec::ofLength(100);
  for (const auto& [sender, seq, ns] : {std::tuple{1U, 0U, 5ULL}, std::tuple{1000U, 7U, 123456789012345ULL},
                                        std::tuple{4000000000U, 999999U, 18446744073709551615ULL}}) {
    const std::string line = dataLine(codec, sender, seq, ns);
    EXPECT_EQ(line.size(), 102U) << line;
    const ParsedLine parsed = codec.parse("u1000: " + stripped(line));
    EXPECT_EQ(parsed.kind, LineKind::Data) << line;
    EXPECT_EQ(parsed.sender, sender);
  }
}

TEST(LineCodecOfLength, ALineOfAnotherLengthIsCorrupted) {
  const LineCodec codec = LineCodec::ofLength(100);
  const std::string line = stripped(dataLine(codec, 12, 0, 99));
  const auto open = line.find(':') + 1;
  EXPECT_EQ(codec.parse(line.substr(0, open) + line.substr(open + 1)).kind, LineKind::Corrupted);
  EXPECT_EQ(codec.parse(line.substr(0, open) + "x" + line.substr(open)).kind, LineKind::Corrupted);
  EXPECT_EQ(codec.parse(stripped(dataLine(LineCodec::ofLength(101), 12, 0, 99))).kind, LineKind::Corrupted);
}

}  // namespace
}  // namespace quill::bench
