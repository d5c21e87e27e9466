#pragma once

#include <string>
#include <string_view>

namespace quill {

// Text is held as 16-bit characters throughout the program.
using Text = std::u16string;
using TextView = std::u16string_view;

// For string literals and other 7-bit text written in the code.
Text textFromAscii(std::string_view ascii);

// Lowers A to Z only; every other character, accented capitals included, stays.
Text lowerAscii(TextView text);

}  // namespace quill
