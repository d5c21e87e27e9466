/*
 * Converts 16-bit text to and from single bytes and 32-bit integers, and lowers its ASCII letters.
 * Each function works from its argument alone and keeps no state; input that does not fit is
 * replaced or ends the scan, and no error is reported.
 */
#include "platform/Text.h"

namespace quill {

namespace {

// Fixed character classes: no locale, nothing above U+007F.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  return -1;
}

}  // namespace

Text lowerAscii(TextView text) {
  Text lowered(text);
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
  }
  return lowered;
}

Text textFromLatin1(std::string_view bytes) {
  Text text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    // Through unsigned char because plain char may be signed: byte 0xE9 must become U+00E9, not
    // U+FFE9.
    text.push_back(static_cast<unsigned char>(byte));
  }
  return text;
}

std::string latin1FromText(TextView text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const char16_t c : text) {
    bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
  return bytes;
}

std::int32_t StrToInt(TextView text) {
  std::size_t at = 0;
  while (at < text.size() && isBlank(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    ++at;
  }
  std::uint32_t base = 10;
  if (at < text.size() && (text[at] == u'$' || text[at] == u'%')) {
    base = text[at] == u'$' ? 16 : 2;
    ++at;
  }
  // Unsigned arithmetic: the wrap-around is the defined behaviour we want.
  std::uint32_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = digitValue(text[at]);
    // The digit must fit the base too: "12A" stops at 12 in decimal, while "$12A" gives 298.
    if (digit < 0 || static_cast<std::uint32_t>(digit) >= base) {
      break;
    }
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  if (negative) {
    value = 0u - value;
  }
  return static_cast<std::int32_t>(value);
}

Text IntToStr(std::int32_t value) {
  const bool negative = value < 0;
  // Negating after the cast covers the lowest value, whose magnitude 2147483648 has no signed
  // 32-bit form.
  std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  Text digits;
  // Runs at least once so that 0 gives "0". The digits come lowest first, -120 as "021-", and are
  // reversed at the end.
  do {
    digits.push_back(static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    digits.push_back(u'-');
  }
  return Text(digits.rbegin(), digits.rend());
}

}  // namespace quill
