#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

// Text is held as 16-bit characters throughout the program.
using Text = std::u16string;
using TextView = std::u16string_view;

// Lowers A to Z only; every other character, accented capitals included, stays.
Text lowerAscii(TextView text);

// Each byte one character (ISO 8859-1).
Text textFromLatin1(std::string_view bytes);

// One byte per character; a character above U+00FF, which has no byte of its
// own, becomes '?' so that it can never end, split or cut a chat line.
std::string latin1FromText(TextView text);

// The runtime's text-to-integer conversion: leading white space, one sign,
// "$" hexadecimal or "%" binary, digits up to the first that does not fit;
// arithmetic wraps around at 32 bits. Never fails.
std::int32_t StrToInt(TextView text);

// Decimal digits, "-" before a negative value.
Text IntToStr(std::int32_t value);

}  // namespace quill
