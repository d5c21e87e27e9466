// Text-to-integer conversion against a plain restatement of its rules.
//
// Input: byte 0 modulo 3 picks how the rest becomes 16-bit text: 0 maps each
// byte onto a small alphabet of characters that matter to the conversion (so
// the fuzzer meets signs, prefixes and digits fast), 1 takes each byte as one
// character (ISO 8859-1), 2 takes byte pairs as little-endian characters.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Text.h"

namespace {

using quill::Text;
using quill::TextView;
using quill::fuzz::require;

// Look-alikes beyond U+007F sit next to the real thing: no-break space, NEL,
// full-width and Arabic-Indic digits, and characters whose low byte alone
// would be a blank, sign, prefix or digit.
constexpr char16_t kAlphabet[] = {
    u' ',   u'\t',  u'\n',  u'\v',  u'\f',  u'\r',  u'+',   u'-',   u'$',   u'%',   u'0',   u'1',   u'2',   u'3',
    u'4',   u'5',   u'6',   u'7',   u'8',   u'9',   u'a',   u'b',   u'c',   u'd',   u'e',   u'f',   u'A',   u'B',
    u'C',   u'D',   u'E',   u'F',   u'x',   u'g',   u'G',   u'\0',  0x001F, 0x00A0, 0x0085, 0xFF10, 0xFF18, 0x0660,
    0x0130, 0x0131, 0x0139, 0x0141, 0x0161, 0x0120, 0x0109, 0x012B, 0x012D, 0x0124, 0x0125, 0x1680, 0x3000};

Text textFromInput(std::string_view input) {
  if (input.empty()) {
    return {};
  }
  const unsigned mode = static_cast<std::uint8_t>(input[0]) % 3;
  input.remove_prefix(1);
  Text text;
  if (mode == 2) {
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
      text.push_back(
          static_cast<char16_t>(static_cast<std::uint8_t>(input[i]) | static_cast<std::uint8_t>(input[i + 1]) << 8));
    }
    return text;
  }
  for (const char byte : input) {
    const auto value = static_cast<std::uint8_t>(byte);
    text.push_back(mode == 1 ? char16_t{value} : kAlphabet[value % std::size(kAlphabet)]);
  }
  return text;
}

bool isWhiteSpace(char16_t c) { return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20; }

// The digit's value in the base, or -1; found by its place in the list of the
// base's digits so that nothing outside the list can count.
int digitIn(char16_t c, unsigned base) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  constexpr std::u16string_view kUpperDigits = u"0123456789ABCDEF";
  for (unsigned value = 0; value < base; ++value) {
    if (c == kDigits[value] || c == kUpperDigits[value]) {
      return static_cast<int>(value);
    }
  }
  return -1;
}

std::int32_t referenceStrToInt(TextView text) {
  constexpr std::int64_t kModulus = std::int64_t{1} << 32;
  std::size_t at = 0;
  while (at < text.size() && isWhiteSpace(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && text[at] == u'-') {
    negative = true;
    ++at;
  } else if (at < text.size() && text[at] == u'+') {
    ++at;
  }
  unsigned base = 10;
  if (at < text.size() && text[at] == u'$') {
    base = 16;
    ++at;
  } else if (at < text.size() && text[at] == u'%') {
    base = 2;
    ++at;
  }
  std::int64_t value = 0;  // always in [0, 2^32)
  for (; at < text.size() && digitIn(text[at], base) >= 0; ++at) {
    value = (value * base + digitIn(text[at], base)) % kModulus;
  }
  if (negative) {
    value = (kModulus - value) % kModulus;
  }
  return static_cast<std::int32_t>(value >= kModulus / 2 ? value - kModulus : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text = textFromInput(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::int32_t value = quill::StrToInt(text);
  require(value == referenceStrToInt(text), "StrToInt follows the conversion rules");
  require(quill::StrToInt(quill::IntToStr(value)) == value, "IntToStr gives text that converts back");
  return 0;
}
